// The main frame's status bar (the message pane, the lock keys' panes, the MIDI pane that
// names the input and lights on each message, the OSC pane with its port and the messages it
// ignored, a density export's progress and its Annuler button) and its MIDI › Entrée menu.
#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <chrono>

#include "CMainFrame.h"
#include "CVandrelView.h"
#include "DensityExport.h"
#include "LockKeys.h"
#include "Messages.h"
#include "MidiClock.h"
#include "MidiInput.h"
#include "MidiLearn.h"
#include "OscInput.h"
#include "ParametersState.h"
#include "Program.h"
#include "Resources.h"

namespace {

// Builds the status bar and the MIDI › Entrée menu, and keeps both up to date. Some panes follow
// signals: the density quality, the MIDI input name, the OSC pane and notices. Others are polled
// by timers: the lock keys every 250 ms, MIDI activity and tempo every 50 ms, and export progress
// every 100 ms while an export runs. The message pane is shared by notices, MIDI learn, export
// results and menu prompts; the last text set wins. A density export lives in densityExport_ from
// StartDensityExport until its done callback, which the Annuler button and the progress timer
// check before use.
constexpr int LOCK_POLL_MS = 250;
constexpr int MIDI_ACTIVITY_POLL_MS = 50;
// A light lasts at least this long after the last new message. Because it is checked at 50 ms
// polls, it goes out between 150 and about 200 ms after that message.
constexpr int MIDI_LIGHT_MS = 150;
constexpr int EXPORT_PROGRESS_POLL_MS = 100;
// Progress from 0 to 1 is scaled to this many steps and truncated; for example, 0.4567 becomes
// 456.
constexpr int EXPORT_PROGRESS_STEPS = 1000;
const QString MIDI_LIT_STYLE = QStringLiteral("background-color: #60d060;");

// An ampersand in a port's name is shown, not taken for a mnemonic.
QString MenuText(const QString& text) {
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// Slot 0 is the message pane's separator, and slots 1 to 3 are the lock keys in the order caps,
// num, scroll. lockPanes_[i] pairs with indicators[i + 1] and with on[i] in UpdateLockIndicators.
const std::array<int, 4> CMainFrame::indicators = {
    Ids::ID_SEPARATOR,
    Ids::ID_INDICATOR_CAPS,
    Ids::ID_INDICATOR_NUM,
    Ids::ID_INDICATOR_SCRL,
};

// Permanent widgets line up on the right in the order they are added: density, the lock keys,
// MIDI, tempo, OSC, then the export progress and its button. The message pane, with stretch 1,
// takes the rest of the width.
void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    messagePane_ = new QLabel(bar);
    bar->addWidget(messagePane_, 1);
    // The quality of the density picture, while the view shows one.
    densityPane_ = new QLabel(bar);
    densityPane_->setObjectName(QStringLiteral("densityPane"));
    densityPane_->setFrameShape(QFrame::Panel);
    densityPane_->setFrameShadow(QFrame::Sunken);
    bar->addPermanentWidget(densityPane_);
    const auto showDensity = [this](const QString& text) {
        densityPane_->setText(text);
        // Hidden when empty, so the pane takes no room while no density picture is shown.
        densityPane_->setVisible(!text.isEmpty());
    };
    connect(view_, &CVandrelView::densityStatusChanged, densityPane_, showDensity);
    // Called once by hand, because the signal only tells of later changes.
    showDensity(view_->DensityStatusText());
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        auto* pane = new QLabel(bar);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        const QString text = Resources::String(indicators[i + 1]);
        // Each pane's width comes from its own indicator text plus 8 px, so it keeps its width
        // when it blanks while the key is off.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
        bar->addPermanentWidget(pane);
        lockPanes_[i] = pane;
    }
    BuildMidiPane();
    BuildOscPane();
    BuildExportPane();
    // Made before ShowMessage(QString()) below, so that the idle text can already check whether a
    // knob is awaited.
    midiLearn_ = new MidiLearn(program_.Midi(), ParametersState::parametersDialog, this);
    connect(midiLearn_, &MidiLearn::notice, this,
            [this](const QString& text) { messagePane_->setText(text); });
    ShowMessage(QString());
    // What the MIDI input and the rest of start-up had to say while the window was being made.
    QStringList early;
    // The MIDI notice comes before the other pending ones; empty notices are dropped and the rest
    // are joined with spaces.
    for (const QString& notice :
         {program_.MidiInput().TakeEarlyNotice(), program_.Notices().TakePending()}) {
        if (!notice.isEmpty()) {
            early << notice;
        }
    }
    if (!early.isEmpty()) {
        messagePane_->setText(early.join(QStringLiteral(" ")));
    }
    // Connected only after the pending notices are taken, so later notices replace the pane text
    // as they come.
    program_.Notices().Connect([this](const QString& text) { messagePane_->setText(text); });
    lockTimer_ = new QTimer(this);
    connect(lockTimer_, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    lockTimer_->start(LOCK_POLL_MS);
    // Called once now, so the lock panes are right from the start rather than after the first 250
    // ms.
    UpdateLockIndicators();
}

void CMainFrame::BuildMidiPane() {
    midiPane_ = new QLabel(statusBar());
    midiPane_->setFrameShape(QFrame::Panel);
    midiPane_->setFrameShadow(QFrame::Sunken);
    midiPane_->setAutoFillBackground(true);
    statusBar()->addPermanentWidget(midiPane_);
    tempoPane_ = new QLabel(statusBar());
    tempoPane_->setFrameShape(QFrame::Panel);
    tempoPane_->setFrameShadow(QFrame::Sunken);
    tempoPane_->setAlignment(Qt::AlignCenter);
    // The width is sized for a four-digit tempo, so the pane does not resize as the digits change.
    tempoPane_->setMinimumWidth(tempoPane_->fontMetrics().horizontalAdvance(TempoText(888.8)) + 8);
    // Hidden until the clock reports a tempo.
    tempoPane_->hide();
    statusBar()->addPermanentWidget(tempoPane_);
    MidiInputManager& manager = program_.MidiInput();
    connect(&manager, &MidiInputManager::inputChanged, this, &CMainFrame::UpdateMidiPane);
    connect(&manager, &MidiInputManager::notice, this,
            [this](const QString& text) { messagePane_->setText(text); });
    UpdateMidiPane();
    // The count starts from messages already received, so those do not light the pane when the
    // window opens.
    midiMessagesSeen_ = MidiInputManager::MessagesReceived();
    midiActivityTimer_ = new QTimer(this);
    connect(midiActivityTimer_, &QTimer::timeout, this, &CMainFrame::WatchMidiActivity);
    midiActivityTimer_->start(MIDI_ACTIVITY_POLL_MS);
}

// The progress bar and the button stay hidden, and the timer stays stopped, until
// StartDensityExport starts an export.
void CMainFrame::BuildExportPane() {
    exportProgress_ = new QProgressBar(statusBar());
    exportProgress_->setRange(0, EXPORT_PROGRESS_STEPS);
    exportProgress_->setMaximumWidth(
        exportProgress_->fontMetrics().horizontalAdvance(QStringLiteral("Export 100 %")) * 2);
    exportProgress_->setFormat(QStringLiteral("Export %p %"));
    exportCancel_ = new QPushButton(QStringLiteral("Annuler"), statusBar());
    exportCancel_->setToolTip(QStringLiteral("Arrête l'export sans écrire de fichier"));
    connect(exportCancel_, &QPushButton::clicked, this, [this] {
        // The export may already have finished and been cleared. Disabling the button prevents
        // repeated cancels; the outcome still arrives through the done callback.
        if (densityExport_) {
            densityExport_->Cancel();
            exportCancel_->setEnabled(false);
        }
    });
    statusBar()->addPermanentWidget(exportProgress_);
    statusBar()->addPermanentWidget(exportCancel_);
    exportProgress_->hide();
    exportCancel_->hide();
    exportTimer_ = new QTimer(this);
    connect(exportTimer_, &QTimer::timeout, this, [this] {
        if (densityExport_) {
            exportProgress_->setValue(
                static_cast<int>(densityExport_->Progress() * EXPORT_PROGRESS_STEPS));
        }
    });
}

void CMainFrame::StartDensityExport(const DensityPictureRequest& request, const QString& path,
                                    const QByteArray& format) {
    // The callback takes down the progress display in every case. The export object is released
    // with deleteLater, which keeps it alive until control returns to the event loop. A cancel or
    // a success is reported in the message pane; an error clears the pane and opens a dialog.
    const auto done = [this](const DensityExport::Outcome& outcome) {
        exportTimer_->stop();
        exportProgress_->hide();
        exportCancel_->hide();
        if (densityExport_) {
            densityExport_->deleteLater();
        }
        densityExport_ = nullptr;
        if (outcome.cancelled) {
            messagePane_->setText(QStringLiteral("Export annulé : aucun fichier n'a été écrit."));
        } else if (!outcome.error.isEmpty()) {
            messagePane_->setText(QString());
            program_.Dialogs().ShowMessage(this,
                                           QStringLiteral("Impossible d'exporter l'image %1 :\n%2.")
                                               .arg(outcome.path, outcome.error));
        } else {
            messagePane_->setText(QStringLiteral("Image exportée : %1").arg(outcome.path));
        }
    };
    densityExport_ = new DensityExport(request, path, format, done, this);
    exportProgress_->setValue(0);
    exportProgress_->show();
    exportCancel_->setEnabled(true);
    exportCancel_->show();
    // Progress is polled rather than signalled; the lambda set up in BuildExportPane reads it.
    exportTimer_->start(EXPORT_PROGRESS_POLL_MS);
    messagePane_->setText(QStringLiteral("Export de %1 en densité…").arg(path));
}

void CMainFrame::UpdateMidiPane() {
    midiPane_->setText(program_.MidiInput().PaneText());
}

QString CMainFrame::MidiPaneText() const {
    return midiPane_->text();
}

// The tempo is given with one decimal and a decimal comma; for example, 120.04 gives "120,0" after
// the sign.
QString TempoText(double bpm) {
    return QStringLiteral("\u2669 %1")
        .arg(QString::number(bpm, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
}

QString CMainFrame::TempoPaneText() const {
    return tempoPane_->text();
}

void CMainFrame::WatchMidiActivity() {
    // The clock is asked with the current steady_clock time in nanoseconds. An empty optional
    // hides the pane.
    const std::optional<double> tempo =
        program_.Clock().Tempo(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
    const QString tempoText = tempo ? TempoText(*tempo) : QString();
    // The text and visibility are set only when the text changes, not at every 50 ms poll.
    if (tempoText != tempoPane_->text()) {
        tempoPane_->setText(tempoText);
        tempoPane_->setVisible(!tempoText.isEmpty());
    }
    const std::uint64_t received = MidiInputManager::MessagesReceived();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Any change in the received count lights the pane and restarts the light's time, so a steady
    // stream of messages keeps it lit.
    if (received != midiMessagesSeen_) {
        midiMessagesSeen_ = received;
        midiLitAtMs_ = now;
        // The style sheet is touched only when the light changes state.
        if (!midiPaneLit_) {
            midiPaneLit_ = true;
            midiPane_->setStyleSheet(MIDI_LIT_STYLE);
        }
    } else if (midiPaneLit_ && now - midiLitAtMs_ >= MIDI_LIGHT_MS) {
        midiPaneLit_ = false;
        midiPane_->setStyleSheet(QString());
    }
}

void CMainFrame::BuildOscPane() {
    // OSC settings are applied once here. A non-empty reason from Apply goes out as a notice, and
    // the pane is shown only while its text is not empty.
    osc_ = new OscInput(owner_, this);
    oscPane_ = new QLabel(statusBar());
    oscPane_->setFrameShape(QFrame::Panel);
    oscPane_->setFrameShadow(QFrame::Sunken);
    statusBar()->addPermanentWidget(oscPane_);
    const auto update = [this] {
        oscPane_->setText(osc_->PaneText());
        oscPane_->setVisible(!oscPane_->text().isEmpty());
    };
    connect(osc_, &OscInput::paneChanged, this, update);
    const QString reason = osc_->Apply(LoadOscSettings());
    if (!reason.isEmpty()) {
        program_.Notices().Show(reason);
    }
    update();
}

QString CMainFrame::OscPaneText() const {
    return oscPane_->text();
}

// The menu is rebuilt from scratch on each call. It lists the ports found (up to LIST_LIMIT), then
// a chosen port that is missing, a separator, the virtual port and Aucune. Each item's triggered
// signal passes its MidiChoice to Choose.
void CMainFrame::FillMidiInputMenu() {
    QMenu* menu = midiInputMenu_;
    menu->clear();
    MidiInputManager& manager = program_.MidiInput();
    const MidiChoice current = manager.Choice();
    const std::optional<MidiPortInfo> open = manager.OpenPort();
    auto* group = new QActionGroup(menu);
    const auto add = [&](const QString& text, int prompt, const MidiChoice& choice, bool checked) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        action->setStatusTip(Resources::Prompt(prompt));
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, choice] { program_.MidiInput().Choose(choice); });
        return action;
    };
    bool checkedOne = false;
    const std::optional<std::vector<MidiPortInfo>> ports =
        MidiInputManager::ListPorts(MidiInputManager::LIST_LIMIT);
    if (ports) {
        for (const MidiPortInfo& port : *ports) {
            // A Port choice checks the port with the same product name. A Default choice checks
            // the port now open. checkedOne makes sure only the first match is checked when names
            // repeat.
            const bool checked =
                !checkedOne && (current.kind == MidiChoice::Kind::Port
                                    ? port.productName == current.port
                                    : current.kind == MidiChoice::Kind::Default && open == port);
            checkedOne = checkedOne || checked;
            add(MenuText(QString::fromStdString(MidiPortLabel(port))), Ids::ID_MIDI_PORT,
                {MidiChoice::Kind::Port, port.productName}, checked);
        }
    } else {
        // ListPorts gave no answer at all, which is not the same as an empty list of ports.
        QAction* silent = menu->addAction(QStringLiteral("Les systèmes MIDI ne répondent pas"));
        silent->setEnabled(false);
    }
    if (current.kind == MidiChoice::Kind::Port && !checkedOne) {
        // The chosen port is away: it stays chosen, and vandrel waits for it.
        add(MenuText(QStringLiteral("%1 (absente)").arg(QString::fromStdString(current.port))),
            Ids::ID_MIDI_PORT, current, true);
    }
    // With no input open and none awaited, "Aucune" is what the user has.
    const bool nothingOpen = manager.CurrentState() == MidiInputManager::State::Closed;
    menu->addSeparator();
    add(QStringLiteral("Port &virtuel vandrel"), Ids::ID_MIDI_VIRTUAL,
        {MidiChoice::Kind::Virtual, {}}, current.kind == MidiChoice::Kind::Virtual && !nothingOpen);
    add(QStringLiteral("&Aucune"), Ids::ID_MIDI_NONE, {MidiChoice::Kind::None, {}},
        current.kind == MidiChoice::Kind::None || (nothingOpen && !checkedOne));
}

void CMainFrame::ShowMessage(const QString& text) {
    // Outside menus an empty prompt means idle; inside a menu an item without a prompt leaves
    // the pane blank.
    if (text.isEmpty() && openMenus_ == 0 && midiLearn_ != nullptr && midiLearn_->Awaiting()) {
        // Idle while a knob is awaited means awaiting it.
        messagePane_->setText(MidiLearn::WaitingText());
    } else if (text.isEmpty() && openMenus_ == 0) {
        messagePane_->setText(Resources::String(Ids::AFX_IDS_IDLEMESSAGE));
    } else {
        messagePane_->setText(text);
    }
}

QString CMainFrame::MessageText() const {
    return messagePane_->text();
}

// pane counts from 1, as indicators does; pane 1 is caps.
QString CMainFrame::IndicatorText(int pane) const {
    return lockPanes_.at(pane - 1)->text();
}

void CMainFrame::UpdateLockIndicators() {
    const LockKeyStates states = QueryLockKeyStates();
    const bool on[] = {states.caps, states.num, states.scroll};
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        // A key that is off leaves its pane blank, not labelled.
        lockPanes_[i]->setText(on[i] ? Resources::String(indicators[i + 1]) : QString());
    }
}

QString CMainFrame::DensityPaneText() const {
    // Guarded because it may be called before BuildStatusBar has made the pane.
    return densityPane_ != nullptr ? densityPane_->text() : QString();
}
