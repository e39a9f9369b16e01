#pragma once

#include <QObject>
#include <QString>
#include <map>

#include "MidiBindings.h"

class CParametersDlg;

// Puts MIDI knobs on the live sliders of the Parameters dialog. After "Associer un contrôleur
// MIDI" the next control change binds its channel and controller to the slider; from then on
// that knob moves the slider over its whole range, through the slider's own update, and the
// control change does nothing else. Bindings and the soft takeover setting are kept in the
// settings. Main thread.
class MidiLearn : public QObject {
    Q_OBJECT

public:
    explicit MidiLearn(CParametersDlg* dialog, QObject* parent = nullptr);
    ~MidiLearn() override;
    MidiLearn(const MidiLearn&) = delete;
    MidiLearn& operator=(const MidiLearn&) = delete;

    // Waits for the next control change to bind it to the slider; the status bar says so
    // (WaitingText) until one comes or Échap cancels.
    void Learn(int sliderId);
    void CancelLearning();
    void Unlearn(int sliderId);
    void SetSoftTakeover(bool on);
    bool SoftTakeover() const { return softTakeover_; }
    int Learning() const { return learning_; }
    const MidiBindings& Bindings() const { return bindings_; }

    // A control change from the input; true when a binding or a learning took it.
    bool TakeControlChange(int channel, int controller, int value);

    static QString WaitingText();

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
    int learning_ = 0;
    bool softTakeover_ = false;
    // Soft takeover: where each knob was last, and whether it has caught its slider since the
    // slider last stood where vandrel put it.
    std::map<int, int> knobPosition_;
    std::map<int, int> placedAt_;
    std::map<int, bool> caught_;
};
