#include "CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "ImageExport.h"
#include "LockKeys.h"
#include "Messages.h"
#include "MidiInput.h"
#include "MidiLearn.h"
#include "ParametersState.h"
#include "Resources.h"

namespace {

constexpr int LOCK_POLL_MS = 250;
constexpr int TOOLBAR_PICTURE_WIDTH = 16;
constexpr int TOOLBAR_PICTURE_HEIGHT = 15;
// Characters of a recent file's path that its menu item shows at most.
constexpr int RECENT_FILE_SHOWN_LENGTH = 60;
constexpr int MIDI_ACTIVITY_POLL_MS = 50;
constexpr int MIDI_LIGHT_MS = 150;
const QString MIDI_LIT_STYLE = QStringLiteral("background-color: #60d060;");

// An ampersand in a port's name is shown, not taken for a mnemonic.
QString MenuText(const QString& text) {
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

const std::array<int, 4> CMainFrame::indicators = {
    Ids::ID_SEPARATOR,
    Ids::ID_INDICATOR_CAPS,
    Ids::ID_INDICATOR_NUM,
    Ids::ID_INDICATOR_SCRL,
};

CMainFrame::CMainFrame(CVandrelDoc* document, CCmdTarget* application)
    : document_(document), application_(application) {
    OnCreate();
    connect(document_, &CVandrelDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    connect(document_, &CVandrelDoc::modifiedChanged, this, &CMainFrame::setWindowModified);
    UpdateTitle();
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    SetStatusNoticeHandler({});
    CloseMidiInput();
}

void CMainFrame::OnCreate() {
    setWindowIcon(Resources::ProgramIcon());
    // The view comes first: its creation sets up the fern before the bars exist.
    view_ = new CVandrelView(this);
    setCentralWidget(view_);
    // Every change of the maps is followed by a repaint of the view: the document then looks
    // whether it is still the fern it last opened or saved.
    view_->installEventFilter(this);
    BuildMenu();
    BuildToolBar();
    BuildStatusBar();
    UpdateCommandUI();
}

QAction* CMainFrame::MakeAction(int command, const QString& text) {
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
    connect(action, &QAction::triggered, this, [this, command] { RouteCommand(command, true); });
    actions_[command] = action;
    addAction(action);
    return action;
}

QAction* CMainFrame::Action(int command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::BuildMenu() {
    for (const Resources::Popup& popup : Resources::MainMenu()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.title));
        for (const Resources::MenuItem& item : popup.items) {
            if (item.command == Ids::ID_SEPARATOR) {
                menu->addSeparator();
            } else if (item.command == Ids::ID_FILE_MRU_FILE1) {
                // One item per remembered file; the first holds the placeholder text while
                // the list is empty.
                menu->addAction(MakeAction(item.command, QString::fromUtf8(item.text)));
                for (int id = Ids::ID_FILE_MRU_FILE1 + 1; id <= Ids::ID_FILE_MRU_FILE4; ++id) {
                    QAction* entry = MakeAction(id, QString());
                    entry->setVisible(false);
                    menu->addAction(entry);
                }
            } else if (item.command == Ids::ID_MIDI_INPUT) {
                midiInputMenu_ = menu->addMenu(QString::fromUtf8(item.text));
                midiInputMenu_->menuAction()->setStatusTip(Resources::Prompt(item.command));
                connect(midiInputMenu_, &QMenu::aboutToShow, this, [this] {
                    ++openMenus_;
                    FillMidiInputMenu();
                });
                connect(midiInputMenu_, &QMenu::aboutToHide, this,
                        [this] { openMenus_ = std::max(0, openMenus_ - 1); });
            } else {
                menu->addAction(MakeAction(item.command, QString::fromUtf8(item.text)));
            }
        }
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
        QAction* action = MakeAction(accelerator.command, Resources::Tooltip(accelerator.command));
        QList<QKeySequence> keys = action->shortcuts();
        keys.append(QKeySequence(QString::fromLatin1(accelerator.keys)));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    Action(Ids::ID_VIEW_FULL_SCREEN)->setCheckable(true);
    // Échap leaves full screen; elsewhere it does nothing here.
    leaveFullScreen_ = new QAction(this);
    leaveFullScreen_->setShortcut(QKeySequence(Qt::Key_Escape));
    leaveFullScreen_->setShortcutContext(Qt::WindowShortcut);
    leaveFullScreen_->setEnabled(false);
    connect(leaveFullScreen_, &QAction::triggered, this, [this] { SetFullScreen(false); });
    addAction(leaveFullScreen_);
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
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    messagePane_ = new QLabel(bar);
    bar->addWidget(messagePane_, 1);
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        auto* pane = new QLabel(bar);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        const QString text = Resources::String(indicators[i + 1]);
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + 8);
        bar->addPermanentWidget(pane);
        lockPanes_[i] = pane;
    }
    BuildMidiPane();
    midiLearn_ = new MidiLearn(ParametersState::parametersDialog, this);
    connect(midiLearn_, &MidiLearn::notice, this,
            [this](const QString& text) { messagePane_->setText(text); });
    ShowMessage(QString());
    // What the MIDI input and the rest of start-up had to say while the window was being made.
    QStringList early;
    for (const QString& notice :
         {MidiInputManager::Instance().TakeEarlyNotice(), TakePendingStatusNotice()}) {
        if (!notice.isEmpty()) {
            early << notice;
        }
    }
    if (!early.isEmpty()) {
        messagePane_->setText(early.join(QStringLiteral(" ")));
    }
    SetStatusNoticeHandler([this](const QString& text) { messagePane_->setText(text); });
    lockTimer_ = new QTimer(this);
    connect(lockTimer_, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    lockTimer_->start(LOCK_POLL_MS);
    UpdateLockIndicators();
}

void CMainFrame::SetFullScreen(bool on) {
    if (on == fullScreen_) {
        return;
    }
    fullScreen_ = on;
    QWidget* bars[] = {menuBar(), toolBar_, statusBar()};
    if (on) {
        wasMaximized_ = isMaximized();
        for (std::size_t i = 0; i < barsShown_.size(); ++i) {
            barsShown_[i] = !bars[i]->isHidden();
            bars[i]->hide();
        }
        showFullScreen();
    } else {
        for (std::size_t i = 0; i < barsShown_.size(); ++i) {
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

void CMainFrame::BuildMidiPane() {
    midiPane_ = new QLabel(statusBar());
    midiPane_->setFrameShape(QFrame::Panel);
    midiPane_->setFrameShadow(QFrame::Sunken);
    midiPane_->setAutoFillBackground(true);
    statusBar()->addPermanentWidget(midiPane_);
    MidiInputManager& manager = MidiInputManager::Instance();
    connect(&manager, &MidiInputManager::inputChanged, this, &CMainFrame::UpdateMidiPane);
    connect(&manager, &MidiInputManager::notice, this,
            [this](const QString& text) { messagePane_->setText(text); });
    UpdateMidiPane();
    midiMessagesSeen_ = MidiInputManager::MessagesReceived();
    midiActivityTimer_ = new QTimer(this);
    connect(midiActivityTimer_, &QTimer::timeout, this, &CMainFrame::WatchMidiActivity);
    midiActivityTimer_->start(MIDI_ACTIVITY_POLL_MS);
}

void CMainFrame::UpdateMidiPane() {
    midiPane_->setText(MidiInputManager::Instance().PaneText());
}

QString CMainFrame::MidiPaneText() const {
    return midiPane_->text();
}

void CMainFrame::WatchMidiActivity() {
    const std::uint64_t received = MidiInputManager::MessagesReceived();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (received != midiMessagesSeen_) {
        midiMessagesSeen_ = received;
        midiLitAtMs_ = now;
        if (!midiPaneLit_) {
            midiPaneLit_ = true;
            midiPane_->setStyleSheet(MIDI_LIT_STYLE);
        }
    } else if (midiPaneLit_ && now - midiLitAtMs_ >= MIDI_LIGHT_MS) {
        midiPaneLit_ = false;
        midiPane_->setStyleSheet(QString());
    }
}

void CMainFrame::FillMidiInputMenu() {
    QMenu* menu = midiInputMenu_;
    menu->clear();
    MidiInputManager& manager = MidiInputManager::Instance();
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
                [choice] { MidiInputManager::Instance().Choose(choice); });
        return action;
    };
    bool checkedOne = false;
    const std::optional<std::vector<MidiPortInfo>> ports =
        manager.ListPorts(MidiInputManager::LIST_LIMIT);
    if (ports) {
        for (const MidiPortInfo& port : *ports) {
            const bool checked =
                !checkedOne && (current.kind == MidiChoice::Kind::Port
                                    ? port.productName == current.port
                                    : current.kind == MidiChoice::Kind::Default && open == port);
            checkedOne = checkedOne || checked;
            add(MenuText(QString::fromStdString(MidiPortLabel(port))), Ids::ID_MIDI_PORT,
                {MidiChoice::Kind::Port, port.productName}, checked);
        }
    } else {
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
    if (text.isEmpty() && openMenus_ == 0 && midiLearn_ != nullptr && midiLearn_->Learning() != 0) {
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

QString CMainFrame::IndicatorText(int pane) const {
    return lockPanes_.at(pane - 1)->text();
}

void CMainFrame::UpdateLockIndicators() {
    const LockKeyStates states = QueryLockKeyStates();
    const bool on[] = {states.caps, states.num, states.scroll};
    for (std::size_t i = 0; i < lockPanes_.size(); ++i) {
        lockPanes_[i]->setText(on[i] ? Resources::String(indicators[i + 1]) : QString());
    }
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // The menu clears the prompt when the pointer reaches an item it cannot highlight.
        if (tip.isEmpty() && greyedUnderPointer_ != nullptr) {
            tip = greyedUnderPointer_->statusTip();
        }
        ShowMessage(tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Paint) {
        document_->CheckModified();
        return QMainWindow::eventFilter(watched, event);
    }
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
            greyedUnderPointer_ = greyed ? action : nullptr;
            if (greyed) {
                ShowMessage(action->statusTip());
            }
            break;
        }
        case QEvent::Leave:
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
    document_->CheckModified();
    if (document_->SaveModified()) {
        event->accept();
    } else {
        event->ignore();
    }
}

namespace {

QString DroppedFile(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return {};
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (!path.isEmpty()) {
        event->acceptProposedAction();
        emit fileDropped(path);
    }
}

void CMainFrame::OnExportImage() {
    const QString document = document_->PathName();
    const QString suggested =
        document.isEmpty() ? QStringLiteral("fougere.png")
                           : QFileInfo(document).dir().filePath(
                                 QFileInfo(document).completeBaseName() + QStringLiteral(".png"));
    const ExportChoice choice = AskExportChoice(this, suggested);
    if (choice.path.isEmpty()) {
        return;
    }
    const ImageTarget target = ImageTargetFor(choice.path);
    const QImage image = choice.factor == 1 ? view_->Canvas()
                                            : RenderEnlarged(view_->Canvas().size(), choice.factor);
    if (image.isNull()) {
        const QSize size = view_->Canvas().size() * choice.factor;
        ::ShowMessage(this, QStringLiteral("Impossible d'exporter l'image %1 :\nl'image de %2 × %3 "
                                           "pixels ne tient pas en mémoire ; choisissez un "
                                           "agrandissement plus petit.")
                                .arg(target.path)
                                .arg(size.width())
                                .arg(size.height()));
        return;
    }
    const QString reason = WriteImageFile(image, target);
    if (!reason.isEmpty()) {
        ::ShowMessage(
            this,
            QStringLiteral("Impossible d'exporter l'image %1 :\n%2.").arg(target.path, reason));
    }
}

bool CMainFrame::OnCmdMsg(int id, bool execute) {
    static constexpr CommandRoute<CMainFrame> routes[] = {
        {Ids::ID_FILE_EXPORT_IMAGE, [](CMainFrame& frame, int) { frame.OnExportImage(); }},
        {Ids::ID_VIEW_TOOLBAR, [](CMainFrame& frame, int) { frame.ToggleBar(frame.toolBar_); }},
        {Ids::ID_VIEW_STATUS_BAR,
         [](CMainFrame& frame, int) { frame.ToggleBar(frame.statusBar()); }},
        {Ids::ID_VIEW_FULL_SCREEN,
         [](CMainFrame& frame, int) { frame.SetFullScreen(!frame.fullScreen_); }},
    };
    return DispatchCommand(routes, *this, id, execute);
}

void CMainFrame::ToggleBar(QWidget* bar) {
    bar->setVisible(!bar->isVisible());
    UpdateCommandUI();
}

bool CMainFrame::RouteCommand(int id, bool execute) {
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
        action->setEnabled(RouteCommand(command, false));
    }
    // The bars' visibility is asked of the bars themselves; before the window is shown they
    // count as visible unless hidden on purpose.
    Action(Ids::ID_VIEW_TOOLBAR)->setChecked(!toolBar_->isHidden());
    Action(Ids::ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
    Action(Ids::ID_VIEW_FULL_SCREEN)->setChecked(fullScreen_);
}

QString ShortenedPath(const QString& path, int maxLength) {
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() <= maxLength) {
        return native;
    }
    // The file name stays whole; the middle of its folder gives way to an ellipsis.
    const QString fileName = QFileInfo(path).fileName();
    const QString folder = native.left(native.size() - fileName.size());
    const qsizetype room = std::max<qsizetype>(maxLength - fileName.size() - 1, 2);
    const qsizetype head = room / 2;
    return folder.left(head) + QChar(0x2026) + folder.right(room - head) + fileName;
}

void CMainFrame::UpdateRecentFileMenu(const QStringList& files) {
    recentFiles_ = files;
    for (int id = Ids::ID_FILE_MRU_FILE1; id <= Ids::ID_FILE_MRU_FILE4; ++id) {
        QAction* entry = Action(id);
        const int index = id - Ids::ID_FILE_MRU_FILE1;
        if (index < files.size()) {
            QString shown = ShortenedPath(files.at(index), RECENT_FILE_SHOWN_LENGTH);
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
    UpdateCommandUI();
}

void CMainFrame::UpdateTitle() {
    // Qt shows "*" in place of "[*]" while the document is modified.
    setWindowTitle(document_->Title() + QStringLiteral("[*] - ") + Resources::DocumentField(0));
}
