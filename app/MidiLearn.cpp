/*
 * Binds MIDI control changes to the Parameters dialog's live sliders and moves those sliders from
 * the knobs. The constructor loads the bindings and the soft takeover flag, wires the dialog's
 * learn, unlearn and soft takeover signals, and installs TakeControlChange as the taker of control
 * changes; the destructor ends any wait and passes an empty taker. A control change goes through
 * TakeControlChange, which binds it when a wait is pending (`learning_` non-zero), then looks up
 * its slider and hands the value to Move. Every change to the bindings is saved and shown in the
 * dialog at once.
 */
#include "MidiLearn.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>

#include "CParametersDlg.h"
#include "MidiEvents.h"
#include "Settings.h"

namespace {

// The largest value a 7-bit MIDI data byte can hold; controller numbers and values above it are
// refused.
constexpr int MAX_DATA = 127;
const QString SOFT_TAKEOVER_KEY = QStringLiteral("MIDI/SoftTakeover");

// Any id other than the first three falls to the default and is named "A4[1][1]".
QString SliderName(int sliderId) {
    switch (sliderId) {
        case CParametersDlg::IDC_SLIDER_A4_00:
            return QStringLiteral("A4[0][0]");
        case CParametersDlg::IDC_SLIDER_A4_01:
            return QStringLiteral("A4[0][1]");
        case CParametersDlg::IDC_SLIDER_A4_10:
            return QStringLiteral("A4[1][0]");
        default:
            return QStringLiteral("A4[1][1]");
    }
}

QString ControlDescription(const MidiControl& control) {
    return QStringLiteral("Contrôleur MIDI : canal %1, contrôleur %2")
        .arg(control.channel)
        .arg(control.controller);
}

}  // namespace

// The soft takeover flag stays false when the settings cannot be opened or hold no value, and it
// is pushed to the dialog before the bindings are shown.
MidiLearn::MidiLearn(CParametersDlg* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {
    bindings_.Load(CParametersDlg::LIVE_SLIDERS.data(), CParametersDlg::LIVE_SLIDERS.size());
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        softTakeover_ = settings->value(SOFT_TAKEOVER_KEY, false).toBool();
    }
    dialog_->SetSoftTakeover(softTakeover_);
    ShowBindings();
    connect(dialog_, &CParametersDlg::learnRequested, this, &MidiLearn::Learn);
    connect(dialog_, &CParametersDlg::unlearnRequested, this, &MidiLearn::Unlearn);
    connect(dialog_, &CParametersDlg::softTakeoverChanged, this, &MidiLearn::SetSoftTakeover);
    SetControlChangeTaker([this](int channel, int controller, int value) {
        return TakeControlChange(channel, controller, value);
    });
}

MidiLearn::~MidiLearn() {
    StopLearning();
    SetControlChangeTaker({});
}

QString MidiLearn::WaitingText() {
    return QStringLiteral("Tournez un bouton du contrôleur MIDI… (Échap pour annuler)");
}

void MidiLearn::Learn(int sliderId) {
    // The filter goes in only when a wait starts; a Learn during a wait just moves the wait to the
    // new slider.
    if (learning_ == 0) {
        // Échap, wherever the focus is, cancels the wait.
        qApp->installEventFilter(this);
    }
    learning_ = sliderId;
    emit notice(WaitingText());
}

void MidiLearn::StopLearning() {
    learning_ = 0;
    qApp->removeEventFilter(this);
}

void MidiLearn::CancelLearning() {
    if (learning_ == 0) {
        return;
    }
    // The id is read before StopLearning, which resets `learning_` to 0.
    const int sliderId = learning_;
    StopLearning();
    emit notice(QStringLiteral("Association annulée : le curseur %1 reste comme il était.")
                    .arg(SliderName(sliderId)));
}

bool MidiLearn::eventFilter(QObject* watched, QEvent* event) {
    // Only Échap during a wait is consumed; every other event goes on to its target.
    if (learning_ != 0 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelLearning();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MidiLearn::Unlearn(int sliderId) {
    // A wait for another slider goes on.
    if (learning_ == sliderId) {
        StopLearning();
    }
    bindings_.Unbind(sliderId);
    bindings_.Save();
    ShowBindings();
    emit notice(
        QStringLiteral("Le curseur %1 ne suit plus aucun bouton MIDI.").arg(SliderName(sliderId)));
}

void MidiLearn::SetSoftTakeover(bool on) {
    softTakeover_ = on;
    // Emptying `caught_` makes every bound knob catch its slider again before moving it; the last
    // knob and slider positions are kept.
    caught_.clear();
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        settings->setValue(SOFT_TAKEOVER_KEY, on);
    }
    dialog_->SetSoftTakeover(on);
}

void MidiLearn::ShowBindings() {
    for (int id : CParametersDlg::LIVE_SLIDERS) {
        const std::optional<MidiControl> control = bindings_.ControlOf(id);
        dialog_->SetSliderBinding(id, control ? ControlDescription(*control) : QString());
    }
}

bool MidiLearn::TakeControlChange(int channel, int controller, int value) {
    // A controller number above 127 is not taken, so the caller may use the message elsewhere.
    if (controller > MAX_DATA) {
        return false;
    }
    const MidiControl control{channel, controller};
    // An out-of-range value is dropped with a message only when it would have mattered. For
    // example, value 200 on a bound controller returns true and nothing moves; on an unbound
    // controller with no wait it falls through to return false.
    if (value > MAX_DATA && (learning_ != 0 || bindings_.SliderOf(control))) {
        std::fprintf(stderr,
                     "vandrel : valeur %d du contrôleur MIDI %d (canal %d) hors de 0 à 127, "
                     "ignorée\n",
                     value, controller, channel);
        return true;
    }
    if (learning_ != 0) {
        const int sliderId = learning_;
        StopLearning();
        bindings_.Bind(sliderId, control);
        bindings_.Save();
        ShowBindings();
        // Forgetting the catch makes a newly bound knob catch its slider first; the same message
        // then moves it, because SliderOf finds the fresh binding.
        caught_.erase(sliderId);
        emit notice(QStringLiteral("Le curseur %1 suit désormais le contrôleur %2 du canal %3.")
                        .arg(SliderName(sliderId))
                        .arg(controller)
                        .arg(channel));
    }
    const std::optional<int> sliderId = bindings_.SliderOf(control);
    if (!sliderId) {
        return false;
    }
    Move(*sliderId, value);
    return true;
}

void MidiLearn::Move(int sliderId, int value) {
    // The soft takeover test compares slider positions, not raw MIDI values. With the slider at 50
    // and the knob last at 30, a knob at 70 gives (30−50)×(70−50) = −400 < 0, a crossing, so the
    // slider follows. A knob at 40 gives 200 > 0, so the slider stays. A knob with no earlier
    // position crosses only by landing exactly on the slider.
    const int position = SliderPositionOfValue(value);
    if (softTakeover_) {
        const int current = dialog_->SliderPosition(sliderId);
        const auto placed = placedAt_.find(sliderId);
        if (placed == placedAt_.end() || placed->second != current) {
            // Moved by other means since: the knob has to catch it again.
            caught_[sliderId] = false;
        }
        const auto before = knobPosition_.find(sliderId);
        const bool crossed =
            position == current || (before != knobPosition_.end() &&
                                    (before->second - current) * (position - current) < 0);
        knobPosition_[sliderId] = position;
        if (!caught_[sliderId] && !crossed) {
            // Records the untouched position, so the next message does not mistake it for a move
            // by other means.
            placedAt_[sliderId] = current;
            return;
        }
        caught_[sliderId] = true;
    }
    dialog_->MoveSliderTo(sliderId, position);
    // Records where this object put the slider, so a later mismatch means someone else moved it.
    placedAt_[sliderId] = position;
}
