/*
 * Binds MIDI control changes to the live sliders of the Parameters dialog and to cells of the
 * figure, and moves them as knobs turn. The constructor loads both kinds of bindings and the soft
 * takeover flag, then installs TakeControlChange as the router's taker; the destructor removes it.
 * Learn or LearnCellRange arms one wait, learning_ or learningCell_ but never both, plus an
 * application event filter for Échap; the next valid control change binds and at once drives its
 * target. Every change of binding is saved right away.
 */
#include "MidiLearn.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <cstdio>

#include "CParametersDlg.h"
#include "FernFile.h"
#include "MidiAssociationsDlg.h"
#include "MidiEvents.h"
#include "MidiRouter.h"
#include "ModelFigure.h"
#include "Settings.h"

namespace {

// MIDI data bytes are seven bits, so controllers and values run 0 to 127.
constexpr int MAX_DATA = 127;
const QString SOFT_TAKEOVER_KEY = QStringLiteral("MIDI/SoftTakeover");

QString CellText(const CellTarget& target) {
    return QString::fromStdString(CellName(target));
}

}  // namespace

namespace {

QString ControlDescription(const MidiControl& control) {
    return QStringLiteral("Contrôleur MIDI : canal %1, contrôleur %2")
        .arg(control.channel)
        .arg(control.controller);
}

}  // namespace

MidiLearn::MidiLearn(MidiRouter& midi, CParametersDlg* dialog, QObject* parent)
    : QObject(parent), dialog_(dialog), cells_(midi.Owner()), midi_(midi) {
    bindings_.Load(CParametersDlg::LIVE_SLIDERS.data(), CParametersDlg::LIVE_SLIDERS.size());
    cells_.Load();
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        softTakeover_ = settings->value(SOFT_TAKEOVER_KEY, false).toBool();
    }
    // The dialog's soft takeover control and each slider's binding label start from what was
    // loaded.
    dialog_->SetSoftTakeover(softTakeover_);
    ShowBindings();
    connect(dialog_, &CParametersDlg::learnRequested, this, &MidiLearn::Learn);
    connect(dialog_, &CParametersDlg::unlearnRequested, this, &MidiLearn::Unlearn);
    connect(dialog_, &CParametersDlg::softTakeoverChanged, this, &MidiLearn::SetSoftTakeover);
    // The lambda holds this, which is why the destructor clears the taker.
    midi_.SetControlChangeTaker([this](int channel, int controller, int value) {
        return TakeControlChange(channel, controller, value);
    });
}

MidiLearn::~MidiLearn() {
    StopLearning();
    midi_.SetControlChangeTaker({});
}

QString MidiLearn::WaitingText() {
    return QStringLiteral("Tournez un bouton du contrôleur MIDI… (Échap pour annuler)");
}

void MidiLearn::Learn(int sliderId) {
    // Installed only when no wait is armed yet; a second Learn while waiting just changes the
    // target.
    if (!Awaiting()) {
        // Échap, wherever the focus is, cancels the wait.
        qApp->installEventFilter(this);
    }
    // Dropping a pending cell wait keeps one target at a time; learning_ 0 means no slider, so
    // slider ids are taken to be nonzero.
    learningCell_.reset();
    learning_ = sliderId;
    emit notice(WaitingText());
}

void MidiLearn::LearnCell(int map, int column) {
    const CellTarget target{map, column};
    if (!IsCellTarget(target)) {
        return;
    }
    const auto [from, to] = DefaultRange(CaptureFern(), target);
    // Modal and on the stack: the boxes die with it, after their values are read below.
    QDialog ask(qobject_cast<QWidget*>(parent()));
    ask.setWindowTitle(QStringLiteral("Bouton MIDI sur %1").arg(CellText(target)));
    auto* layout = new QFormLayout(&ask);
    const auto addEnd = [&](const QString& label, double value) {
        QDoubleSpinBox* box = MakeCellRangeBox(&ask, column, value);
        layout->addRow(label, box);
        return box;
    };
    QDoubleSpinBox* fromBox = addEnd(QStringLiteral("&De"), from);
    QDoubleSpinBox* toBox = addEnd(QStringLiteral("&À"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addRow(buttons);
    // The form alone is narrower than its title, which the title bar would cut: room for the
    // title in bold, as title bars show it, and for the bar's buttons.
    constexpr int TITLE_BAR_BUTTONS = 120;
    QFont titleFont = ask.font();
    titleFont.setBold(true);
    // A title 400 pixels wide in bold, for example, gives a minimum width of 520.
    ask.setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(ask.windowTitle()) +
                        TITLE_BAR_BUTTONS);
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    LearnCellRange(map, column, fromBox->value(), toBox->value());
}

bool MidiLearn::LearnCellRange(int map, int column, double from, double to) {
    const CellTarget target{map, column};
    // Checked before anything changes, so a refused cell or range leaves any wait already armed
    // untouched.
    const auto range = CheckedRange(target, from, to);
    if (!IsCellTarget(target) || !range) {
        return false;
    }
    if (!Awaiting()) {
        qApp->installEventFilter(this);
    }
    // Any slider wait gives way to the cell.
    learning_ = 0;
    // The control is filled in when the knob arrives; soft takeover starts off unless the cell
    // already had a knob, whose setting is kept.
    learningCell_ = CellBinding{{}, target, range->first, range->second, false};
    if (const CellBinding* before = cells_.FindCell(target)) {
        learningCell_->softTakeover = before->softTakeover;
    }
    emit notice(WaitingText());
    return true;
}

void MidiLearn::StopLearning() {
    learning_ = 0;
    learningCell_.reset();
    qApp->removeEventFilter(this);
}

void MidiLearn::CancelLearning() {
    if (learningCell_) {
        // Read before StopLearning clears learningCell_, for the notice.
        const CellTarget target = learningCell_->target;
        StopLearning();
        emit notice(QStringLiteral("Association annulée : la case %1 reste comme elle était.")
                        .arg(CellText(target)));
        return;
    }
    if (learning_ == 0) {
        return;
    }
    const int sliderId = learning_;
    StopLearning();
    emit notice(QStringLiteral("Association annulée : le curseur %1 reste comme il était.")
                    .arg(SliderName(sliderId)));
}

bool MidiLearn::eventFilter(QObject* watched, QEvent* event) {
    if (Awaiting() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelLearning();
        // Échap is consumed, so it does not also reach the dialog or widget it was meant for.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MidiLearn::Unlearn(int sliderId) {
    // A wait for another slider carries on.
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
    // Every slider has to be caught again after the switch.
    caught_.clear();
    if (const std::unique_ptr<QSettings> settings = OpenSettings()) {
        settings->setValue(SOFT_TAKEOVER_KEY, on);
    }
    dialog_->SetSoftTakeover(on);
}

void MidiLearn::UnlearnCell(const MidiControl& control) {
    const CellBinding* binding = cells_.Find(control);
    if (binding == nullptr) {
        return;
    }
    const CellTarget target = binding->target;
    cells_.Unbind(control);
    cells_.Save();
    emit notice(QStringLiteral("La case %1 ne suit plus aucun bouton MIDI.").arg(CellText(target)));
}

bool MidiLearn::SetCellRange(const MidiControl& control, double from, double to) {
    if (!cells_.SetRange(control, from, to)) {
        return false;
    }
    cells_.Save();
    return true;
}

void MidiLearn::SetKnobSoftTakeover(const MidiControl& control, bool on) {
    if (cells_.SetSoftTakeover(control, on)) {
        cells_.Save();
    }
}

void MidiLearn::SetCellSoftTakeover(int map, int column, bool on) {
    if (const CellBinding* binding = cells_.FindCell({map, column})) {
        SetKnobSoftTakeover(binding->control, on);
    }
}

void MidiLearn::ShowAssociations(QWidget* parent) {
    // This object is the dialog's KnobAssociations, so the dialog's edits land here and are saved
    // at once.
    MidiAssociationsDlg dialog(*this, parent);
    dialog.exec();
}

void MidiLearn::ShowBindings() {
    for (int id : CParametersDlg::LIVE_SLIDERS) {
        const std::optional<MidiControl> control = bindings_.ControlOf(id);
        dialog_->SetSliderBinding(id, control ? ControlDescription(*control) : QString());
    }
}

bool MidiLearn::TakeControlChange(int channel, int controller, int value) {
    // A controller beyond 127 is never bound and is left untaken.
    if (controller > MAX_DATA) {
        return false;
    }
    const MidiControl control{channel, controller};
    // A value beyond 127 is taken and dropped, with a line on stderr, only during a wait or for a
    // bound control; otherwise it falls through, matches nothing and comes back untaken. It never
    // completes a learning.
    if (value > MAX_DATA &&
        (Awaiting() || bindings_.SliderOf(control) || cells_.Find(control) != nullptr)) {
        std::fprintf(stderr,
                     "vandrel : valeur %d du contrôleur MIDI %d (canal %d) hors de 0 à 127, "
                     "ignorée\n",
                     value, controller, channel);
        return true;
    }
    // After binding, learning_ is 0 too, so the slider block is skipped and this same control
    // change goes on to turn the cell below.
    if (learningCell_) {
        CellBinding binding = *learningCell_;
        binding.control = control;
        StopLearning();
        // The knob leaves a slider it drove.
        if (const std::optional<int> slider = bindings_.SliderOf(control)) {
            bindings_.Unbind(*slider);
            bindings_.Save();
            ShowBindings();
        }
        cells_.Bind(binding);
        cells_.Save();
        emit notice(QStringLiteral("La case %1 suit désormais le contrôleur %2 du canal %3.")
                        .arg(CellText(binding.target))
                        .arg(controller)
                        .arg(channel));
    }
    if (learning_ != 0) {
        const int sliderId = learning_;
        StopLearning();
        // The knob leaves a cell it drove.
        if (cells_.Unbind(control)) {
            cells_.Save();
        }
        bindings_.Bind(sliderId, control);
        bindings_.Save();
        ShowBindings();
        // A newly bound slider starts uncaught, so under soft takeover the knob must reach it
        // before moving it; this same change then goes through Move.
        caught_.erase(sliderId);
        emit notice(QStringLiteral("Le curseur %1 suit désormais le contrôleur %2 du canal %3.")
                        .arg(SliderName(sliderId))
                        .arg(controller)
                        .arg(channel));
    }
    if (cells_.Find(control) != nullptr) {
        cells_.Turn(control, value);
        return true;
    }
    const std::optional<int> sliderId = bindings_.SliderOf(control);
    if (!sliderId) {
        return false;
    }
    Move(*sliderId, value);
    return true;
}

void MidiLearn::Move(int sliderId, int value) {
    const int position = SliderPositionOfValue(value);
    // Without soft takeover the slider jumps straight to the knob's position.
    if (softTakeover_) {
        // placedAt_ holds where this code last left the slider; any other position means something
        // else moved it since.
        const int current = dialog_->SliderPosition(sliderId);
        const auto placed = placedAt_.find(sliderId);
        if (placed == placedAt_.end() || placed->second != current) {
            // Moved by other means since: the knob has to catch it again.
            caught_[sliderId] = false;
        }
        const auto before = knobPosition_.find(sliderId);
        // The knob catches the slider by landing on it or passing it: with the slider at 50, a
        // knob going from 40 to 60 gives (40 - 50) * (60 - 50) = -100 < 0 and moves it, while 40
        // to 45 gives 50 and moves nothing. A knob with no earlier position catches only by
        // landing exactly on it.
        const bool crossed =
            position == current || (before != knobPosition_.end() &&
                                    (before->second - current) * (position - current) < 0);
        // Stored before any return, so the next change compares against this one.
        knobPosition_[sliderId] = position;
        if (!caught_[sliderId] && !crossed) {
            placedAt_[sliderId] = current;
            return;
        }
        caught_[sliderId] = true;
    }
    dialog_->MoveSliderTo(sliderId, position);
    placedAt_[sliderId] = position;
}
