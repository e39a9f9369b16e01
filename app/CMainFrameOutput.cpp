// The main frame's output window, on a screen of its own, and its Affichage › Écran de sortie
// menu.
#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "CMainFrame.h"
#include "CVandrelView.h"
#include "Messages.h"
#include "OutputWindow.h"
#include "Program.h"
#include "Resources.h"
#include "Settings.h"

namespace {

// Lets the user pick which screen the output window appears on, and keeps that window on a
// sensible screen as screens come and go. The choice is stored by screen name under one settings
// key, so it survives screens being reordered or unplugged. The submenu has a fixed set of
// checkable items, made once; each time the submenu opens, they are relabelled from the current
// screen list. Screen additions and removals are handled on the next event-loop turn by
// FollowScreens. FollowScreens moves the window, leaves it where it is, or closes it with a
// notice.
const QString OUTPUT_SCREEN_KEY = QStringLiteral("Output/Screen");
// Both ends of the id range count. Screens past this many get no menu item and cannot be chosen
// from the menu.
constexpr int SCREEN_ITEMS = Ids::ID_VIEW_OUTPUT_SCREEN_LAST - Ids::ID_VIEW_OUTPUT_SCREEN_FIRST + 1;

// An empty result means no choice is stored, or settings could not be opened; callers treat both
// the same way.
QString ChosenScreenName() {
    const auto settings = OpenSettings();
    return settings ? settings->value(OUTPUT_SCREEN_KEY).toString() : QString();
}

// Names come in the same order as QGuiApplication::screens(), so an index found in this list also
// indexes that list. OutputScreen and FollowScreens rely on this.
QStringList ScreenNames() {
    QStringList names;
    for (const QScreen* screen : QGuiApplication::screens()) {
        names << screen->name();
    }
    return names;
}

// "&2 HDMI-1 : 1920 × 1080 à (1366, 0)"; an ampersand in the name is shown, not a mnemonic.
QString ScreenItemText(int index, const QScreen& screen) {
    QString name = screen.name();
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QRect geometry = screen.geometry();
    // The index counts from 0, so the first screen gets the mnemonic &1.
    return QStringLiteral("&%1 %2 : %3 × %4 à (%5, %6)")
        .arg(index + 1)
        .arg(name)
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(geometry.x())
        .arg(geometry.y());
}

}  // namespace

// All items are made up front, hidden and without text; FillOutputScreenMenu later finds them
// again through Action() by the same ids. The action group makes the checks exclusive.
void CMainFrame::BuildOutputScreenMenu(QMenu* parent, const QString& text) {
    outputScreenMenu_ = parent->addMenu(text);
    outputScreenMenu_->menuAction()->setStatusTip(
        Resources::Prompt(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST));
    auto* group = new QActionGroup(outputScreenMenu_);
    for (int i = 0; i < SCREEN_ITEMS; ++i) {
        QAction* item = MakeAction(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST + i, QString());
        item->setCheckable(true);
        item->setVisible(false);
        item->setStatusTip(Resources::Prompt(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST));
        group->addAction(item);
        outputScreenMenu_->addAction(item);
    }
    // openMenus_ tells ShowMessage that a menu is open, so an item without a prompt blanks the
    // message pane instead of showing the idle text.
    connect(outputScreenMenu_, &QMenu::aboutToShow, this, [this] {
        ++openMenus_;
        FillOutputScreenMenu();
    });
    // Clamped at 0, so a hide that has no matching show cannot drive the count negative.
    connect(outputScreenMenu_, &QMenu::aboutToHide, this,
            [this] { openMenus_ = std::max(0, openMenus_ - 1); });
    // Qt tells of a screen before its list and the windows on it have followed.
    const auto follow = [this] { QTimer::singleShot(0, this, &CMainFrame::FollowScreens); };
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
    connect(qApp, &QGuiApplication::screenRemoved, this, follow);
}

// Item i stands for screen i. Items past the screen count are hidden and disabled, so their ids
// cannot fire with a stale index. The check follows OutputScreen(), which may be a fallback rather
// than the stored name. For example, with two screens only the first two items show.
void CMainFrame::FillOutputScreenMenu() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* target = OutputScreen();
    for (int i = 0; i < SCREEN_ITEMS; ++i) {
        QAction* item = Action(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST + i);
        const bool listed = i < screens.size();
        item->setVisible(listed);
        item->setEnabled(listed);
        if (listed) {
            item->setText(ScreenItemText(i, *screens.at(i)));
            item->setChecked(screens.at(i) == target);
        }
    }
}

// The index of the frame's own screen is passed as well; indexOf gives -1 when it is not listed. A
// negative index from OutputScreenIndex means no screen, and the result is then null.
QScreen* CMainFrame::OutputScreen() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = OutputScreenIndex(ScreenNames(), ChosenScreenName(),
                                        static_cast<int>(screens.indexOf(screen())));
    return index < 0 ? nullptr : screens.at(index);
}

bool CMainFrame::OutputShown() const {
    // False before the window is first made, and after it is closed, because closing hides it
    // without deleting it.
    return output_ != nullptr && output_->isVisible();
}

void CMainFrame::SetOutputShown(bool shown) {
    // Asking for the state already in place does nothing, so callers may repeat the call.
    if (shown == OutputShown()) {
        return;
    }
    if (!shown) {
        // output_ is non-null here, because OutputShown() was true.
        output_->close();
        return;
    }
    // The window is made on the first show only, and later shows reuse it. Its closed signal
    // unchecks the menu command, so closing it by hand keeps the menu in step.
    if (output_ == nullptr) {
        output_ = new OutputWindow(view_);
        connect(output_, &OutputWindow::closed, this,
                [this] { Action(Ids::ID_VIEW_OUTPUT_WINDOW)->setChecked(false); });
    }
    // OutputScreen() may return null; it is passed to ShowOn as it is.
    PlaceOutput(OutputScreen());
    UpdateCommandUI();
}

void CMainFrame::PlaceOutput(QScreen* target) {
    // The controls keep the keyboard, unless the output covers them: then Échap must reach it.
    output_->ShowOn(target, target == screen());
}

// The index comes from a menu item and is checked against the current screen list, which may have
// changed since the menu was filled. The name, not the index, is stored. If settings cannot be
// opened, the window still moves for this session.
void CMainFrame::ChooseOutputScreen(int index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size()) {
        return;
    }
    QScreen* chosen = screens.at(index);
    if (const auto settings = OpenSettings()) {
        settings->setValue(OUTPUT_SCREEN_KEY, chosen->name());
    }
    if (OutputShown()) {
        PlaceOutput(chosen);
    }
    // The menu is refilled so the check mark moves to the new screen.
    FillOutputScreenMenu();
}

// Screens are tried in this order: the stored screen if it is present; otherwise the screen the
// window is on, if still present; otherwise OutputScreen(). If that fallback is null or is the
// frame's own screen, the window is closed and a notice is shown.
void CMainFrame::FollowScreens() {
    if (outputScreenMenu_ != nullptr && outputScreenMenu_->isVisible()) {
        FillOutputScreenMenu();
    }
    if (!OutputShown()) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QStringList names = ScreenNames();
    const QString chosenName = ChosenScreenName();
    // An empty stored name gives -1, so it never matches a screen that happens to have an empty
    // name.
    const qsizetype chosen = chosenName.isEmpty() ? -1 : names.indexOf(chosenName);
    const qsizetype current = names.indexOf(output_->ScreenName());
    QScreen* target = nullptr;
    if (chosen >= 0) {
        target = screens.at(chosen);
    } else if (current >= 0) {
        // The chosen screen is still away: the output stays where it is.
        target = screens.at(current);
    } else {
        target = OutputScreen();
        if (target == nullptr || target == screen()) {
            // Only this window's screen is left: the output would hide the controls.
            SetOutputShown(false);
            // The window is closed but not deleted, so its ScreenName() still names the screen
            // that went away.
            program_.Notices().Show(
                QStringLiteral("L'écran de sortie %1 n'est plus là : la fenêtre de "
                               "sortie est fermée. Rouvrez-la par Affichage › "
                               "Fenêtre de sortie quand l'écran est rebranché.")
                    .arg(output_->ScreenName()));
            return;
        }
    }
    // The window is placed again only when the target differs, or when the system has moved the
    // window off it. Otherwise screen events would reshow it each time.
    if (target->name() != output_->ScreenName() || output_->screen() != target) {
        PlaceOutput(target);
    }
}
