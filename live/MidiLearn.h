#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <optional>

#include "CellKnobs.h"
#include "KnobAssociations.h"
#include "MidiBindings.h"

class MidiRouter;

class CParametersDlg;
class QWidget;

// Puts MIDI knobs on the live sliders of the Parameters dialog. After "Associer un contrôleur
// MIDI" the next control change binds its channel and controller to the slider; from then on
// that knob moves the slider over its whole range, through the slider's own update, and the
// control change does nothing else. Knobs also go on any cell of the figure (CellKnobs): those
// are consulted first. Bindings and the soft takeover settings are kept in the settings. Main
// thread.
class MidiLearn : public QObject, public KnobAssociations {
    Q_OBJECT

public:
    // Control changes come through `midi`.
    MidiLearn(MidiRouter& midi, CParametersDlg* dialog, QObject* parent = nullptr);
    ~MidiLearn() override;
    MidiLearn(const MidiLearn&) = delete;
    MidiLearn& operator=(const MidiLearn&) = delete;

    // Waits for the next control change to bind it to the slider; the status bar says so
    // (WaitingText) until one comes or Échap cancels.
    void Learn(int sliderId);
    void CancelLearning();
    void Unlearn(int sliderId) override;
    void SetSoftTakeover(bool on);
    bool SoftTakeover() const override { return softTakeover_; }
    int Learning() const { return learning_; }
    // True while a knob is awaited, for a slider or a cell.
    bool Awaiting() const { return learning_ != 0 || learningCell_.has_value(); }
    const MidiBindings& Bindings() const override { return bindings_; }
    const CellKnobs& Cells() const override { return cells_; }

    // Waits for the next control change to bind it to the cell with the range [from, to]; false
    // (no wait) for a cell or range that cannot be.
    bool LearnCellRange(int map, int column, double from, double to);
    // Drops the knob's binding to a cell; kept in the settings.
    void UnlearnCell(const MidiControl& control) override;
    // A new range for the knob's cell; false (nothing changes) when it is not finite.
    bool SetCellRange(const MidiControl& control, double from, double to) override;
    void SetKnobSoftTakeover(const MidiControl& control, bool on) override;

    // MIDI › Associations: every binding, where a range can be changed and a binding removed.
    void ShowAssociations(QWidget* parent);

    // A control change from the input; true when a binding or a learning took it.
    bool TakeControlChange(int channel, int controller, int value);

    static QString WaitingText();

public slots:
    // Asks for the range ("De", "À"; the cell's value ± 1 to begin with), then waits for the
    // next control change as Learn does. Annuler leaves everything as it was.
    void LearnCell(int map, int column);
    // Soft takeover for the knob bound to the cell, when there is one; kept in the settings.
    void SetCellSoftTakeover(int map, int column, bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void notice(const QString& text);

private:
    void StopLearning();
    void ShowBindings();
    void Move(int sliderId, int value);

    CParametersDlg* dialog_;
    MidiBindings bindings_;
    CellKnobs cells_;
    MidiRouter& midi_;
    int learning_ = 0;
    // The cell awaiting a knob and its range.
    std::optional<CellBinding> learningCell_;
    bool softTakeover_ = false;
    // Soft takeover: where each knob was last, and whether it has caught its slider since the
    // slider last stood where vandrel put it.
    std::map<int, int> knobPosition_;
    std::map<int, int> placedAt_;
    std::map<int, bool> caught_;
};
