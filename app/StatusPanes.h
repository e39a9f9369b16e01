#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

class CVandrelView;
class OscInput;
class Program;
class QLabel;
class QStatusBar;
class QTimer;

// The main window's status bar panes: the message pane, the density picture's quality, the lock
// keys, the MIDI pane that names the input and lights on each message, the tempo of a MIDI
// clock and the OSC pane with its port and the messages it ignored.
class StatusPanes : public QObject {
    Q_OBJECT

public:
    // The status bar's panes: the message pane, then Caps, Num and Scroll Lock.
    static const std::array<int, 4> indicators;

    // Adds the panes to `bar` and keeps them up to date: the density pane follows `view`, the
    // MIDI and tempo panes `program`'s input and clock, the OSC pane `osc`.
    StatusPanes(Program& program, QStatusBar& bar, const CVandrelView& view, const OscInput& osc,
                QObject* parent = nullptr);
    ~StatusPanes() override;

    void SetMessage(const QString& text);
    // Shows what the MIDI input and the rest of start-up said while the window was being made,
    // then every status notice from now on.
    void TakeNotices();

    QString MessageText() const;
    // The density picture's quality pane: "Densité : 120 points/pixel", empty in points mode.
    QString DensityPaneText() const;
    // The output window's frame rate: "Sortie : 60 images/s" while it is open, hidden otherwise.
    void SetOutputPaneText(const QString& text);
    QString OutputPaneText() const;
    QString IndicatorText(int pane) const;
    // The MIDI pane: the open input, lit for a moment after each message.
    QString MidiPaneText() const;
    bool MidiPaneLit() const { return midiPaneLit_; }
    QString OscPaneText() const;
    // The tempo pane: "♩ 120,0" while a MIDI clock arrives, empty otherwise.
    QString TempoPaneText() const;

private:
    void BuildMidiPanes(QStatusBar& bar);
    void BuildOscPane(QStatusBar& bar, const OscInput& osc);
    void UpdateLockIndicators();
    void UpdateMidiPane();
    void WatchMidiActivity();

    Program& program_;
    QLabel* messagePane_ = nullptr;
    QLabel* densityPane_ = nullptr;
    QLabel* outputPane_ = nullptr;
    std::array<QLabel*, 3> lockPanes_{};
    QTimer* lockTimer_ = nullptr;
    QLabel* midiPane_ = nullptr;
    QLabel* tempoPane_ = nullptr;
    QTimer* midiActivityTimer_ = nullptr;
    std::uint64_t midiMessagesSeen_ = 0;
    qint64 midiLitAtMs_ = 0;
    bool midiPaneLit_ = false;
    QLabel* oscPane_ = nullptr;
};

// The tempo pane's text for `bpm` quarter notes a minute: "♩ 120,0".
QString TempoText(double bpm);
