/*
 * Builds and runs the program's main window: the menus, accelerators, toolbar, status bar,
 * transformations dock and full-screen mode are built around the fern view, and all of it is wired
 * to the output window, export, MIDI, OSC and scenes objects. Each menu item, toolbar button and
 * accelerator is one QAction per command id, kept in actions_. Triggering an action routes its id
 * with execute=true through the view, the document, this frame and the application.
 * UpdateCommandUI asks the same chain with execute=false to enable items, then sets the check
 * marks from the state of the bars and the output. The window also tracks open menus and greyed
 * items so the message pane shows prompts, and it accepts dropped files.
 */
#include "CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolTip>

#include "CRenderSettingsDlg.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "FernFile.h"
#include "FernOwner.h"
#include "Invalidate.h"
#include "Messages.h"
#include "MidiInput.h"
#include "MidiLearn.h"
#include "ModelFigure.h"
#include "OscDlg.h"
#include "OscInput.h"
#include "ParametersState.h"
#include "PresetsDlg.h"
#include "Program.h"
#include "Resources.h"
#include "Scenes.h"
#include "StartUp.h"
#include "TransformationsDock.h"

namespace {

// Size of one toolbar picture; the toolbar bitmap is a strip of these, side by side, one per
// button.
constexpr int TOOLBAR_PICTURE_WIDTH = 16;
constexpr int TOOLBAR_PICTURE_HEIGHT = 15;
// Characters of a recent file's path that its menu item shows at most.
constexpr int RECENT_FILE_SHOWN_LENGTH = 60;
// The screen items form an inclusive range of ids, so the count is last minus first plus one.
constexpr int SCREEN_ITEMS = Ids::ID_VIEW_OUTPUT_SCREEN_LAST - Ids::ID_VIEW_OUTPUT_SCREEN_FIRST + 1;

// An ampersand in a port's name is shown, not taken for a mnemonic.
QString MenuText(const QString& text) {
    // replace() works in place, so a copy is taken from the const reference first.
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

CMainFrame::CMainFrame(Program& program, CVandrelDoc* document, CCmdTarget* application)
    : program_(program), owner_(program.Owner()), document_(document), application_(application) {
    // Everything is built before the document's signals are connected and the title is set, since
    // UpdateTitle and the observers touch the view and the actions.
    OnCreate();
    connect(document_, &CVandrelDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    // modifiedChanged drives the "[*]" placeholder that UpdateTitle puts in the window title.
    connect(document_, &CVandrelDoc::modifiedChanged, this, &CMainFrame::setWindowModified);
    UpdateTitle();
    // Drops are only taken when DroppedFile finds a local file in the data.
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    // The dock is hidden as the window goes, when the view and the actions are gone already.
    if (transformations_ != nullptr) {
        // Disconnecting stops the dock's visibilityChanged handler, which calls view_ and
        // UpdateCommandUI, from running during teardown.
        transformations_->disconnect(this);
    }
    // The observer lambda captures this, so it must be removed before the frame is gone.
    owner_.RemoveObserver(ownerObserver_);
    program_.Notices().Connect({});
    CloseMidiInput(program_.MidiInput());
    // The output control is deleted here, before the remaining child objects go with the
    // QMainWindow.
    delete output_;
    // No OSC message may reach the model once the window is gone either.
    delete osc_;
    osc_ = nullptr;
}

void CMainFrame::OnCreate() {
    setWindowIcon(Resources::ProgramIcon());
    // The view comes first, on the fern that start-up sets up, before the bars exist.
    StartApplication(program_);
    view_ = new CVandrelView(owner_, program_.Dialogs(), program_.Notices(), this);
    view_->SetRendering(SavedRendering());
    setCentralWidget(view_);
    AttachView(view_);
    // The output control needs the view to exist; it must also exist before BuildMenu, because
    // BuildOutputScreenMenu and UpdateCommandUI call into it.
    output_ = new OutputControl(owner_, *view_, *this, program_.Notices(),
                                OutputWindow::POINTER_IDLE_MS, this);
    connect(output_, &OutputControl::closed, this,
            [this] { Action(Ids::ID_VIEW_OUTPUT_WINDOW)->setChecked(false); });
    // The lambda reads view_ each time it is called, so scenes always get the view's current size.
    scenes_ = new Scenes(
        program_.Midi(), program_.Notices(), [this] { return view_->size(); }, this);
    BuildMenu();
    // The order matters: BuildStatusBar creates osc_ and midiLearn_, which the connections below
    // and the dock's knobs use, and UpdateCommandUI needs the toolbar.
    BuildToolBar();
    BuildStatusBar();
    BuildTransformationsDock();
    transformations_->ConnectKnobs(midiLearn_);
    // OSC asks for presets and morph times as the controller and the dialog do.
    connect(osc_, &OscInput::presetRequested, scenes_, &Scenes::LoadSlot);
    connect(osc_, &OscInput::morphSecondsRequested, scenes_, &Scenes::SetMorphSeconds);
    UpdateCommandUI();
    // After each change of the fern (the view, which came first, repaints itself) the document
    // looks whether it is still the fern it last opened or saved, and the Edit menu names the
    // steps to undo and redo; a refusal is said in the status bar.
    ownerObserver_ = owner_.AddObserver([this](const FernNews& news) {
        if (!news.refused.empty()) {
            program_.Notices().Show(QString::fromStdString(news.refused));
        }
        if (news.figure || news.history) {
            document_->CheckModified();
            UpdateEditCommands();
        }
    });
}

QAction* CMainFrame::MakeAction(int command, const QString& text) {
    // Each command id maps to a single action, so a command found in the menu, the toolbar and the
    // accelerators shares one QAction, one enabled state and one check mark.
    auto found = actions_.find(command);
    if (found != actions_.end()) {
        return found->second;
    }
    auto* action = new QAction(text, this);
    action->setData(command);
    action->setStatusTip(Resources::Prompt(command));
    action->setToolTip(Resources::Tooltip(command));
    // Menus show the shortcut text that follows the tab in the item's own text.
    action->setShortcutVisibleInContextMenu(false);
    // The triggered command goes through the whole routing chain, not straight to this frame.
    connect(action, &QAction::triggered, this, [this, command] { RouteCommand(command, true); });
    actions_[command] = action;
    // The action is added to the window too, so its shortcut keeps working while the menu bar is
    // hidden in full screen.
    addAction(action);
    return action;
}

QAction* CMainFrame::Action(int command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::FillMenu(QMenu* menu, std::span<const Resources::MenuItem> items, bool exclusive) {
    // The items of an exclusive submenu up to its first separator are one choice.
    auto* group = exclusive ? new QActionGroup(menu) : nullptr;
    for (const Resources::MenuItem& item : items) {
        // Only a plain separator ends the group. For example, in an exclusive submenu [A, B,
        // separator, C], A and B become one checkable choice and C is an ordinary item.
        if (group != nullptr && item.command == Ids::ID_SEPARATOR && item.submenu == nullptr) {
            group = nullptr;
        }
        if (item.submenu != nullptr) {
            QMenu* submenu = menu->addMenu(QString::fromUtf8(item.text));
            FillMenu(submenu, item.submenu->items, item.submenu->exclusive);
            // openMenus_ counts the menus that are open, so ShowMessage can tell a blank item
            // inside a menu from idle.
            connect(submenu, &QMenu::aboutToShow, this, [this] { ++openMenus_; });
            connect(submenu, &QMenu::aboutToHide, this, [this] {
                // The count is clamped at zero, so a hide without a matching show cannot push it
                // negative.
                openMenus_ = std::max(0, openMenus_ - 1);
                greyedUnderPointer_ = nullptr;
            });
            submenu->installEventFilter(this);
        } else if (item.command == Ids::ID_SEPARATOR) {
            menu->addSeparator();
        } else if (item.command == Ids::ID_FILE_MRU_FILE1) {
            // One item per remembered file; the first holds the placeholder text while
            // the list is empty.
            menu->addAction(MakeAction(item.command, QString::fromUtf8(item.text)));
            // The other recent-file slots start hidden with no text; UpdateRecentFileMenu fills
            // them and shows them.
            for (int id = Ids::ID_FILE_MRU_FILE1 + 1; id <= Ids::ID_FILE_MRU_FILE4; ++id) {
                QAction* entry = MakeAction(id, QString());
                entry->setVisible(false);
                menu->addAction(entry);
            }
        } else if (item.command == Ids::ID_VIEW_OUTPUT_SCREEN_FIRST) {
            BuildOutputScreenMenu(menu, QString::fromUtf8(item.text));
        } else if (item.command == Ids::ID_MIDI_INPUT) {
            midiInputMenu_ = menu->addMenu(QString::fromUtf8(item.text));
            midiInputMenu_->menuAction()->setStatusTip(Resources::Prompt(item.command));
            // The port list is rebuilt each time the menu opens, so ports that were plugged in or
            // removed since the last time show up.
            connect(midiInputMenu_, &QMenu::aboutToShow, this, [this] {
                ++openMenus_;
                FillMidiInputMenu();
            });
            connect(midiInputMenu_, &QMenu::aboutToHide, this,
                    [this] { openMenus_ = std::max(0, openMenus_ - 1); });
        } else {
            QAction* action = MakeAction(item.command, QString::fromUtf8(item.text));
            if (group != nullptr) {
                action->setCheckable(true);
                group->addAction(action);
            }
            menu->addAction(action);
        }
    }
}

void CMainFrame::BuildMenu() {
    for (const Resources::Popup& popup : Resources::MainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.title));
        FillMenu(menu, popup.items);
        connect(menu, &QMenu::aboutToShow, this, [this] {
            ++openMenus_;
            UpdateCommandUI();
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            openMenus_ = std::max(0, openMenus_ - 1);
            greyedUnderPointer_ = nullptr;
            ShowMessage(QString());
        });
        menu->installEventFilter(this);
    }
    for (const Resources::Accelerator& accelerator : Resources::Accelerators()) {
        // The tooltip is used as text only when the command has no action yet; otherwise
        // MakeAction returns the menu's action as it is.
        QAction* action = MakeAction(accelerator.command, Resources::Tooltip(accelerator.command));
        QList<QKeySequence> keys = action->shortcuts();
        // The key is appended, so a command listed several times among the accelerators answers to
        // every one of its keys.
        keys.append(QKeySequence(QString::fromLatin1(accelerator.keys)));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    Action(Ids::ID_VIEW_FULL_SCREEN)->setCheckable(true);
    // Échap leaves full screen; elsewhere it does nothing here.
    leaveFullScreen_ = new QAction(this);
    leaveFullScreen_->setShortcut(QKeySequence(Qt::Key_Escape));
    leaveFullScreen_->setShortcutContext(Qt::WindowShortcut);
    // The action stays disabled until SetFullScreen turns it on, so Escape does nothing while the
    // window is not full screen.
    leaveFullScreen_->setEnabled(false);
    connect(leaveFullScreen_, &QAction::triggered, this, [this] { SetFullScreen(false); });
    addAction(leaveFullScreen_);
    Action(Ids::ID_VIEW_TRANSFORMATIONS)->setCheckable(true);
    Action(Ids::ID_VIEW_OUTPUT_WINDOW)->setCheckable(true);
    Action(Ids::ID_VIEW_OUTPUT_BLACKOUT)->setCheckable(true);
    Action(Ids::ID_VIEW_OUTPUT_FREEZE)->setCheckable(true);
    QAction* toolBarToggle = Action(Ids::ID_VIEW_TOOLBAR);
    QAction* statusBarToggle = Action(Ids::ID_VIEW_STATUS_BAR);
    toolBarToggle->setCheckable(true);
    statusBarToggle->setCheckable(true);
}

void CMainFrame::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolbar"));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    toolBar_->setIconSize(QSize(TOOLBAR_PICTURE_WIDTH, TOOLBAR_PICTURE_HEIGHT));
    const QImage bitmap = Resources::ToolbarBitmap();
    // The picture index advances only for buttons, not separators, so the nth button takes the nth
    // slice: the third button is copied from x = 32 when pictures are 16 wide.
    int picture = 0;
    for (int command : Resources::ToolbarButtons()) {
        if (command == Ids::ID_SEPARATOR) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = MakeAction(command, Resources::Tooltip(command));
        const QImage image = bitmap.copy(picture * TOOLBAR_PICTURE_WIDTH, 0, TOOLBAR_PICTURE_WIDTH,
                                         TOOLBAR_PICTURE_HEIGHT);
        action->setIcon(QIcon(QPixmap::fromImage(image)));
        ++picture;
        toolBar_->addAction(action);
    }
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // Hiding the toolbar from its own context menu or by closing a floating toolbar also updates
    // the check mark on the menu toggle.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::BuildStatusBar() {
    // OSC is created here because the status panes take it by reference.
    osc_ = new OscInput(owner_, this);
    // Apply returns an empty string on success; otherwise it returns the reason, which goes to the
    // notices.
    const QString reason = osc_->Apply(LoadOscSettings());
    if (!reason.isEmpty()) {
        program_.Notices().Show(reason);
    }
    panes_ = new StatusPanes(program_, *statusBar(), *view_, *osc_, this);
    connect(output_, &OutputControl::frameRateTextChanged, panes_, &StatusPanes::SetOutputPaneText);
    exporter_ = new ExportControl(owner_, program_.Dialogs(), program_.Export(), *document_, *view_,
                                  *panes_, *statusBar(), *this);
    midiLearn_ = new MidiLearn(program_.Midi(), ParametersState::parametersDialog, this);
    connect(midiLearn_, &MidiLearn::notice, panes_, &StatusPanes::SetMessage);
    // Puts the idle or awaiting text in the message pane; openMenus_ is zero at this point.
    ShowMessage(QString());
    // TakeNotices is called only after the panes exist and hold their first message.
    panes_->TakeNotices();
}

void CMainFrame::ShowMessage(const QString& text) {
    // Outside menus an empty prompt means idle; inside a menu an item without a prompt leaves
    // the pane blank.
    if (text.isEmpty() && openMenus_ == 0 && midiLearn_ != nullptr && midiLearn_->Awaiting()) {
        // Idle while a knob is awaited means awaiting it.
        panes_->SetMessage(MidiLearn::WaitingText());
    } else if (text.isEmpty() && openMenus_ == 0) {
        // With no menu open and no knob awaited, the pane shows the standard idle prompt.
        panes_->SetMessage(Resources::String(Ids::AFX_IDS_IDLEMESSAGE));
    } else {
        panes_->SetMessage(text);
    }
}

void CMainFrame::BuildOutputScreenMenu(QMenu* parent, const QString& text) {
    QMenu* menu = parent->addMenu(text);
    // All the screen items and their submenu share the first screen id's prompt.
    menu->menuAction()->setStatusTip(Resources::Prompt(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST));
    auto* group = new QActionGroup(menu);
    for (int i = 0; i < SCREEN_ITEMS; ++i) {
        QAction* item = MakeAction(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST + i, QString());
        item->setCheckable(true);
        // The items start hidden; the output control fills them in when the menu opens, and only
        // ids below the number of screens are enabled (with two screens, items 0 and 1).
        item->setVisible(false);
        item->setStatusTip(Resources::Prompt(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST));
        group->addAction(item);
        menu->addAction(item);
    }
    output_->SetScreenMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        ++openMenus_;
        output_->FillScreenMenu();
    });
    connect(menu, &QMenu::aboutToHide, this, [this] { openMenus_ = std::max(0, openMenus_ - 1); });
}

void CMainFrame::FillMidiInputMenu() {
    QMenu* menu = midiInputMenu_;
    // The menu is rebuilt from scratch each time, so choices from the last opening do not remain.
    menu->clear();
    MidiInputManager& manager = program_.MidiInput();
    const MidiChoice current = manager.Choice();
    const std::optional<MidiPortInfo> open = manager.OpenPort();
    auto* group = new QActionGroup(menu);
    // Each item stores its choice by value, so picking it later still chooses what was listed even
    // after the menu is rebuilt.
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
    // At most one listed port gets the check: once a port matches, the later ones are left
    // unchecked.
    bool checkedOne = false;
    const std::optional<std::vector<MidiPortInfo>> ports =
        MidiInputManager::ListPorts(MidiInputManager::LIST_LIMIT);
    if (ports) {
        for (const MidiPortInfo& port : *ports) {
            // A chosen port matches on product name; with the default choice, the check goes to
            // the port that is open right now.
            const bool checked =
                !checkedOne && (current.kind == MidiChoice::Kind::Port
                                    ? port.productName == current.port
                                    : current.kind == MidiChoice::Kind::Default && open == port);
            checkedOne = checkedOne || checked;
            add(MenuText(QString::fromStdString(MidiPortLabel(port))), Ids::ID_MIDI_PORT,
                {MidiChoice::Kind::Port, port.productName}, checked);
        }
    } else {
        // ListPorts gives no list when the MIDI systems do not answer, and the menu then shows
        // this one greyed line.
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

void CMainFrame::BuildTransformationsDock() {
    transformations_ = new TransformationsDock(owner_, program_.Notices(), this);
    // The dock starts hidden; the restored placement decides whether it is shown.
    transformations_->hide();
    RestoreDockPlacement(*this, *transformations_);
    // The view draws the maps' handles only while the dock is visible, and it follows every later
    // show or hide.
    view_->SetHandlesShown(!transformations_->isHidden());
    connect(transformations_, &QDockWidget::visibilityChanged, this, [this] {
        view_->SetHandlesShown(!transformations_->isHidden());
        UpdateCommandUI();
    });
}

void CMainFrame::ToggleTransformations() {
    // Shows the dock if it is hidden, and hides it if it is shown.
    transformations_->setVisible(transformations_->isHidden());
    view_->SetHandlesShown(!transformations_->isHidden());
    UpdateCommandUI();
}

void CMainFrame::SetFullScreen(bool on) {
    if (on == fullScreen_) {
        // Returning early keeps barsShown_ from being overwritten with "all hidden" by a second
        // call while already full screen.
        return;
    }
    fullScreen_ = on;
    // The order of this array must match barsShown_: menu, toolbar, status bar, transformations.
    QWidget* bars[] = {menuBar(), toolBar_, statusBar(), transformations_};
    if (on) {
        // The maximized state is saved first, so leaving full screen goes back to maximized rather
        // than to a normal window.
        wasMaximized_ = isMaximized();
        for (std::size_t i = 0; i < barsShown_.size(); ++i) {
            barsShown_[i] = !bars[i]->isHidden();
            bars[i]->hide();
        }
        showFullScreen();
    } else {
        for (std::size_t i = 0; i < barsShown_.size(); ++i) {
            // Each bar comes back only if it was visible before full screen, so bars the user had
            // hidden stay hidden.
            bars[i]->setVisible(barsShown_[i]);
        }
        if (wasMaximized_) {
            showMaximized();
        } else {
            showNormal();
        }
    }
    leaveFullScreen_->setEnabled(on);
    Action(Ids::ID_VIEW_FULL_SCREEN)->setChecked(on);
    UpdateCommandUI();
}

bool CMainFrame::event(QEvent* event) {
    // Status tips from menus and toolbar buttons reach the window here, and returning true keeps
    // QMainWindow from writing them into the status bar itself, so the panes get them instead.
    if (event->type() == QEvent::StatusTip) {
        QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // The menu clears the prompt when the pointer reaches an item it cannot highlight.
        if (tip.isEmpty() && greyedUnderPointer_ != nullptr) {
            tip = greyedUnderPointer_->statusTip();
        }
        // An empty tip is passed on as it is; ShowMessage decides between idle and blank.
        ShowMessage(tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // This filter is installed only on the menus built by BuildMenu and FillMenu; other objects
    // fall through to the base class.
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr) {
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            // A greyed item under the pointer shows its prompt as an enabled one does.
            QAction* action =
                menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            const bool greyed = action != nullptr && !action->isSeparator() && !action->isEnabled();
            // Kept in a QPointer so that an action deleted while still recorded reads as null.
            greyedUnderPointer_ = greyed ? action : nullptr;
            if (greyed) {
                ShowMessage(action->statusTip());
            }
            break;
        }
        case QEvent::Leave:
            // When the pointer leaves the menu, no greyed item is under it any more.
            greyedUnderPointer_ = nullptr;
            break;
        case QEvent::ToolTip: {
            // A recent file's item shows its full path, which its text may shorten.
            const auto* help = static_cast<QHelpEvent*>(event);
            QAction* action = menu->actionAt(help->pos());
            const int index =
                action != nullptr ? action->data().toInt() - Ids::ID_FILE_MRU_FILE1 : -1;
            if (index >= 0 && index < recentFiles_.size()) {
                QToolTip::showText(help->globalPos(),
                                   QDir::toNativeSeparators(recentFiles_.at(index)), menu);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The modified flag is brought up to date first, so SaveModified asks about the fern as it is
    // now.
    document_->CheckModified();
    if (document_->SaveModified()) {
        event->accept();
        // The output window is hidden only when the close goes ahead; a refused close leaves it as
        // it was.
        SetOutputShown(false);
    } else {
        event->ignore();
    }
}

namespace {

QString DroppedFile(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    // The first URL that is a local file wins; remote URLs are skipped.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting only when there is a local file lets Qt refuse the drop early, so dropEvent only
    // sees data that holds a file.
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        // The frame does not open the file itself; the signal's receiver does.
        emit fileDropped(path);
    }
}

void CMainFrame::OnPresets() {
    PresetsDlg dialog(owner_, program_.Dialogs(), scenes_,
                      QFileInfo(document_->Title()).completeBaseName(), this);
    dialog.exec();
}

void CMainFrame::SetOutputShown(bool shown) {
    output_->SetShown(shown);
    if (shown) {
        // Only showing the output needs the command state refreshed here.
        UpdateCommandUI();
    }
}

CRenderSettingsDlg* CMainFrame::RenderSettings() {
    if (renderSettings_ == nullptr) {
        // Made on first use as a child of the frame, so it lives until the window goes and is
        // reused on every later call.
        renderSettings_ = new CRenderSettingsDlg(owner_, this);
    }
    return renderSettings_;
}

namespace {

// The size an item of Affichage › Taille de la sortie stands for; empty for the screen's.
QSize OutputItemSize(int id) {
    switch (id) {
        case Ids::ID_VIEW_OUTPUT_SIZE_720:
            return {1280, 720};
        case Ids::ID_VIEW_OUTPUT_SIZE_1080:
            return {1920, 1080};
        case Ids::ID_VIEW_OUTPUT_SIZE_2160:
            return {3840, 2160};
        default:
            // Covers ID_VIEW_OUTPUT_SIZE_SCREEN: an empty size means the output screen's own size.
            return {};
    }
}

}  // namespace

bool CMainFrame::OnCmdMsg(int id, bool execute) {
    // Each entry maps a command, or an inclusive range of commands, to a handler that gets the id.
    // A third member, where present, decides from the frame's state whether the command is
    // available.
    static constexpr CommandRoute<CMainFrame> routes[] = {
        {Ids::ID_FILE_EXPORT_IMAGE,
         [](CMainFrame& frame, int) { frame.exporter_->OnExportImage(); }},
        {Ids::ID_VIEW_TOOLBAR, [](CMainFrame& frame, int) { frame.ToggleBar(frame.toolBar_); }},
        {Ids::ID_VIEW_STATUS_BAR,
         [](CMainFrame& frame, int) { frame.ToggleBar(frame.statusBar()); }},
        {Ids::ID_VIEW_FULL_SCREEN,
         [](CMainFrame& frame, int) { frame.SetFullScreen(!frame.fullScreen_); }},
        {Ids::ID_VIEW_TRANSFORMATIONS,
         [](CMainFrame& frame, int) { frame.ToggleTransformations(); }},
        {Ids::ID_VIEW_OUTPUT_WINDOW,
         [](CMainFrame& frame, int) { frame.SetOutputShown(!frame.output_->Shown()); }},
        {Ids::ID_VIEW_OUTPUT_SIZE_SCREEN, Ids::ID_VIEW_OUTPUT_SIZE_2160,
         [](CMainFrame& frame, int id) {
             // Only the size changes; the other stored output settings are kept as they are.
             OutputSettings settings = LoadOutputSettings();
             settings.size = OutputItemSize(id);
             frame.output_->ChooseSettings(settings);
         }},
        {Ids::ID_VIEW_OUTPUT_FRAME_VIEW, Ids::ID_VIEW_OUTPUT_FRAME_FIGURE,
         [](CMainFrame& frame, int id) {
             OutputSettings settings = LoadOutputSettings();
             settings.framing = id == Ids::ID_VIEW_OUTPUT_FRAME_FIGURE
                                    ? OutputSettings::Framing::Figure
                                    : OutputSettings::Framing::View;
             frame.output_->ChooseSettings(settings);
         }},
        {Ids::ID_VIEW_OUTPUT_BLACKOUT,
         [](CMainFrame& frame, int) { frame.output_->SetBlackout(!frame.output_->Blackout()); },
         [](const CMainFrame& frame, int) { return frame.output_->Shown(); }},
        {Ids::ID_VIEW_OUTPUT_FREEZE,
         [](CMainFrame& frame, int) { frame.output_->SetFrozen(!frame.output_->Frozen()); },
         [](const CMainFrame& frame, int) { return frame.output_->Shown(); }},
        {Ids::ID_VIEW_OUTPUT_SCREEN_FIRST, Ids::ID_VIEW_OUTPUT_SCREEN_LAST,
         [](CMainFrame& frame, int id) {
             frame.output_->ChooseScreen(id - Ids::ID_VIEW_OUTPUT_SCREEN_FIRST);
         },
         [](const CMainFrame&, int id) {
             // Screen items are available only for screens that exist: with one screen, only the
             // first id passes.
             return id - Ids::ID_VIEW_OUTPUT_SCREEN_FIRST < QGuiApplication::screens().size();
         }},
        {Ids::ID_EDIT_COPY, [](CMainFrame& frame, int) { frame.OnEditCopy(); }},
        {Ids::ID_VIEW_RENDER_SETTINGS,
         [](CMainFrame& frame, int) { frame.RenderSettings()->Open(); }},
        {Ids::ID_MIDI_BINDINGS,
         [](CMainFrame& frame, int) { frame.midiLearn_->ShowAssociations(&frame); }},
        {Ids::ID_MIDI_OSC,
         [](CMainFrame& frame, int) {
             OscDlg dialog(*frame.osc_, frame.program_.Notices(), &frame);
             dialog.exec();
         }},
        {Ids::ID_MIDI_PRESETS, [](CMainFrame& frame, int) { frame.OnPresets(); }},
    };
    return DispatchCommand(routes, *this, id, execute);
}

void CMainFrame::ToggleBar(QWidget* bar) {
    // The bar's own visibility is flipped, then the toggle's check mark is refreshed to match.
    bar->setVisible(!bar->isVisible());
    UpdateCommandUI();
}

bool CMainFrame::RouteCommand(int id, bool execute) {
    // The view is asked first, then the document, the frame and the application; the first one
    // that handles the id ends the search, and a null target (the view before it exists) is
    // skipped.
    CCmdTarget* const targets[] = {view_, document_, this, application_};
    for (CCmdTarget* target : targets) {
        if (target != nullptr && target->OnCmdMsg(id, execute)) {
            return true;
        }
    }
    return false;
}

void CMainFrame::UpdateCommandUI() {
    for (auto& [command, action] : actions_) {
        // Each action is enabled by asking the routing chain with execute=false, so an action with
        // no handler anywhere is greyed.
        action->setEnabled(RouteCommand(command, false));
    }
    // This call comes after the loop, so undo and redo follow the owner's CanUndo and CanRedo
    // rather than whether the command has a handler.
    UpdateEditCommands();
    // The bars' visibility is asked of the bars themselves; before the window is shown they
    // count as visible unless hidden on purpose.
    Action(Ids::ID_VIEW_TOOLBAR)->setChecked(!toolBar_->isHidden());
    Action(Ids::ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    Action(Ids::ID_VIEW_FULL_SCREEN)->setChecked(fullScreen_);
    Action(Ids::ID_VIEW_OUTPUT_WINDOW)->setChecked(output_->Shown());
    const OutputSettings outputSettings = LoadOutputSettings();
    // The loop relies on the size ids being contiguous from SIZE_SCREEN to SIZE_2160; an empty
    // stored size checks the screen item.
    for (int id = Ids::ID_VIEW_OUTPUT_SIZE_SCREEN; id <= Ids::ID_VIEW_OUTPUT_SIZE_2160; ++id) {
        // A size of its own that the menu does not list leaves every item unchecked.
        Action(id)->setChecked(OutputItemSize(id) == outputSettings.size);
    }
    Action(Ids::ID_VIEW_OUTPUT_FRAME_FIGURE)
        ->setChecked(outputSettings.framing == OutputSettings::Framing::Figure);
    Action(Ids::ID_VIEW_OUTPUT_FRAME_VIEW)
        ->setChecked(outputSettings.framing == OutputSettings::Framing::View);
    Action(Ids::ID_VIEW_OUTPUT_BLACKOUT)->setChecked(output_->Blackout());
    Action(Ids::ID_VIEW_OUTPUT_FREEZE)->setChecked(output_->Frozen());
    const bool density = view_->CurrentRendering() == Rendering::Density;
    Action(Ids::ID_VIEW_RENDER_POINTS)->setChecked(!density);
    Action(Ids::ID_VIEW_RENDER_DENSITY)->setChecked(density);
    // The null check covers calls made before the dock is built.
    if (transformations_ != nullptr) {
        Action(Ids::ID_VIEW_TRANSFORMATIONS)->setChecked(!transformations_->isHidden());
    }
}

void CMainFrame::UpdateEditCommands() {
    const FernOwner& owner = owner_;
    // "Annuler le déplacement du curseur A4[0][0]": the item names the step it takes back.
    const auto name = [](const char* verb, const std::string& step, const char* keys) {
        QString text = QString::fromUtf8(verb);
        if (!step.empty()) {
            text += QLatin1Char(' ') + QString::fromStdString(step);
        }
        // Without a step the text is just "&Annuler\tCtrl+Z"; the text after the tab is the
        // shortcut the menu shows.
        return text + QLatin1Char('\t') + QString::fromLatin1(keys);
    };
    if (QAction* undo = Action(Ids::ID_EDIT_UNDO)) {
        undo->setText(name("&Annuler", owner.UndoName(), "Ctrl+Z"));
        undo->setEnabled(owner.CanUndo());
    }
    if (QAction* redo = Action(Ids::ID_EDIT_REDO)) {
        redo->setText(name("&Rétablir", owner.RedoName(), "Ctrl+Y"));
        redo->setEnabled(owner.CanRedo());
    }
}

void CMainFrame::OnEditCopy() {
    const FernFigure figure = owner_.Figure();
    // A figure with an infinite or undefined coefficient cannot be written as IFS text, so nothing
    // is put on the clipboard and the user is told why.
    if (!CanBeWritten(figure)) {
        program_.Notices().Show(
            QStringLiteral("La figure contient un nombre infini ou indéfini : elle "
                           "n'est pas copiée. Corrigez ses coefficients, puis "
                           "recommencez."));
        return;
    }
    const QString title = QFileInfo(document_->Title()).completeBaseName();
    const std::string text = WriteIfs(figure, title.toStdString());
    // The figure as IFS text for editors and other programs, the picture as it is shown (the
    // points, or the density picture once one has come) for image programs.
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    const QImage shown = view_->ShownPicture();
    data->setImageData(shown.isNull() ? view_->Canvas() : shown);
    // The clipboard takes ownership of the mime data, which is why it is allocated with new and
    // not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

QString ShortenedPath(const QString& path, int maxLength) {
    const QString native = QDir::toNativeSeparators(path);
    // A path that already fits is returned unchanged, with native separators.
    if (native.size() <= maxLength) {
        return native;
    }
    // The file name stays whole; the middle of its folder gives way to an ellipsis.
    const QString fileName = QFileInfo(path).fileName();
    // The file name is the same length in both forms, so cutting it off the native path leaves the
    // folder with its trailing separator.
    const QString folder = native.left(native.size() - fileName.size());
    const qsizetype room = std::max<qsizetype>(maxLength - fileName.size() - 1, 2);
    const qsizetype head = room / 2;
    // For example, with maxLength 60 and a 20-character name in an 80-character path: room is 39,
    // so 19 leading folder characters, an ellipsis, 20 trailing ones and the name add up to 60.
    return folder.left(head) + QChar(0x2026) + folder.right(room - head) + fileName;
}

void CMainFrame::UpdateRecentFileMenu(const QStringList& files) {
    // The full paths are kept for the menu's tooltips.
    recentFiles_ = files;
    for (int id = Ids::ID_FILE_MRU_FILE1; id <= Ids::ID_FILE_MRU_FILE4; ++id) {
        QAction* entry = Action(id);
        const int index = id - Ids::ID_FILE_MRU_FILE1;
        if (index < files.size()) {
            QString shown = ShortenedPath(files.at(index), RECENT_FILE_SHOWN_LENGTH);
            // Ampersands are doubled so Qt shows them instead of taking them for mnemonics; the
            // "&1" before it makes the digit the item's key.
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            entry->setText(QStringLiteral("&%1 %2").arg(index + 1).arg(shown));
            entry->setVisible(true);
        } else if (index == 0) {
            entry->setText(QStringLiteral("Fichier récent"));
            entry->setVisible(true);
        } else {
            entry->setVisible(false);
        }
    }
    // The slots' enabled state is refreshed for the new list.
    UpdateCommandUI();
}

void CMainFrame::UpdateTitle() {
    // Qt shows "*" in place of "[*]" while the document is modified.
    setWindowTitle(document_->Title() + QStringLiteral("[*] - ") + Resources::DocumentField(0));
}
