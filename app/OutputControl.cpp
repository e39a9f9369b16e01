/*
 * Manages the single output window: created on first show, only closed when hidden, reused, and
 * deleted by this object. The output screen (by name), size and framing are kept in the settings.
 * The screen is resolved from the saved name and the main window's screen whenever it is needed.
 * Screen additions and removals are handled one event-loop turn later by FollowScreens, which
 * moves the output to the chosen screen, keeps it where it is, or closes it. The screen menu has a
 * fixed set of items, refreshed to match the current screens.
 */
#include "OutputControl.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include "CVandrelView.h"
#include "Messages.h"
#include "Settings.h"

namespace {

const QString OUTPUT_SCREEN_KEY = QStringLiteral("Output/Screen");
const QString OUTPUT_SIZE_KEY = QStringLiteral("Output/Size");
const QString OUTPUT_FRAMING_KEY = QStringLiteral("Output/Framing");

// Empty when the settings cannot be opened or no screen was ever chosen.
QString ChosenScreenName() {
    const auto settings = OpenSettings();
    return settings ? settings->value(OUTPUT_SCREEN_KEY).toString() : QString();
}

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
    return QStringLiteral("&%1 %2 : %3 × %4 à (%5, %6)")
        .arg(index + 1)
        .arg(name)
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(geometry.x())
        .arg(geometry.y());
}

// "Sortie : 60 images/s".
QString FrameRateText(int framesPerSecond) {
    return QStringLiteral("Sortie : %1 images/s").arg(framesPerSecond);
}

}  // namespace

// Without settings the default OutputSettings apply.
OutputSettings LoadOutputSettings() {
    const auto settings = OpenSettings();
    if (!settings) {
        return {};
    }
    return ParseOutputSettings(settings->value(OUTPUT_SIZE_KEY).toString(),
                               settings->value(OUTPUT_FRAMING_KEY).toString());
}

// An empty size is stored as "screen", otherwise as "WxH", for example 1280 × 720 as "1280x720".
// Framing Figure is stored as "figure" and any other framing as "view". Nothing is written when
// the settings cannot be opened.
void SaveOutputSettings(const OutputSettings& settings) {
    if (const auto kept = OpenSettings()) {
        kept->setValue(
            OUTPUT_SIZE_KEY,
            settings.size.isEmpty()
                ? QStringLiteral("screen")
                : QStringLiteral("%1x%2").arg(settings.size.width()).arg(settings.size.height()));
        kept->setValue(OUTPUT_FRAMING_KEY, settings.framing == OutputSettings::Framing::Figure
                                               ? QStringLiteral("figure")
                                               : QStringLiteral("view"));
    }
}

OutputControl::OutputControl(FernOwner& owner, CVandrelView& view, QWidget& window,
                             StatusNotices& notices, int pointerIdleMs, QObject* parent)
    : QObject(parent),
      owner_(owner),
      view_(view),
      window_(window),
      notices_(notices),
      pointerIdleMs_(pointerIdleMs) {
    // Qt tells of a screen before its list and the windows on it have followed.
    const auto follow = [this] { QTimer::singleShot(0, this, &OutputControl::FollowScreens); };
    // Each addition or removal schedules its own FollowScreens call, so a burst of changes calls
    // it several times.
    connect(qApp, &QGuiApplication::screenAdded, this, follow);
    connect(qApp, &QGuiApplication::screenRemoved, this, follow);
}

OutputControl::~OutputControl() {
    delete output_;
}

void OutputControl::FillScreenMenu() {
    // Nothing to do before a menu has been given.
    if (screenMenu_ == nullptr) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* target = Screen();
    const QList<QAction*> items = screenMenu_->actions();
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = items.at(i);
        // Items beyond the screen count are hidden and disabled. With three items and two screens,
        // the third disappears.
        const bool listed = i < screens.size();
        item->setVisible(listed);
        item->setEnabled(listed);
        if (listed) {
            item->setText(ScreenItemText(i, *screens.at(i)));
            item->setChecked(screens.at(i) == target);
        }
    }
}

QScreen* OutputControl::Screen() const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A main window whose screen is missing from the list gives index −1 here; a resulting index
    // below 0 means no screen.
    const int index = OutputScreenIndex(ScreenNames(), ChosenScreenName(),
                                        static_cast<int>(screens.indexOf(window_.screen())));
    return index < 0 ? nullptr : screens.at(index);
}

bool OutputControl::Shown() const {
    return output_ != nullptr && output_->isVisible();
}

void OutputControl::SetShown(bool shown) {
    if (shown == Shown()) {
        return;
    }
    // Closing keeps the window object, so the next show reuses it and its connections.
    if (!shown) {
        output_->close();
        return;
    }
    if (output_ == nullptr) {
        output_ = new OutputWindow(owner_, &view_, pointerIdleMs_);
        connect(output_, &OutputWindow::closed, this, [this] {
            // When the window closes, the frame rate text is cleared.
            emit frameRateTextChanged(QString());
            emit closed();
        });
        connect(output_, &OutputWindow::frameRateChanged, this,
                [this](int rate) { emit frameRateTextChanged(FrameRateText(rate)); });
    }
    // Each show starts unblacked and unfrozen, with the size and framing reread from the settings.
    output_->SetBlackout(false);
    output_->SetFrozen(false);
    output_->SetSettings(LoadOutputSettings());
    Place(Screen());
    emit frameRateTextChanged(FrameRateText(output_->FrameRate()));
}

void OutputControl::ChooseSettings(const OutputSettings& settings) {
    // Saved even with no window; a later show reads them back from the settings.
    SaveOutputSettings(settings);
    if (output_ != nullptr) {
        output_->SetSettings(settings);
    }
}

void OutputControl::SetBlackout(bool blackout) {
    // While hidden, blackout and freeze requests are ignored and both read as false.
    if (Shown()) {
        output_->SetBlackout(blackout);
    }
}

bool OutputControl::Blackout() const {
    return Shown() && output_->Blackout();
}

void OutputControl::SetFrozen(bool frozen) {
    if (Shown()) {
        output_->SetFrozen(frozen);
    }
}

bool OutputControl::Frozen() const {
    return Shown() && output_->Frozen();
}

void OutputControl::Place(QScreen* target) {
    // The controls keep the keyboard, unless the output covers them: then Échap must reach it.
    output_->ShowOn(target, target == window_.screen());
}

void OutputControl::ChooseScreen(int index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index outside the screen list is ignored.
    if (index < 0 || index >= screens.size()) {
        return;
    }
    QScreen* chosen = screens.at(index);
    // The choice is kept by name, so it follows the screen when the list order changes.
    if (const auto settings = OpenSettings()) {
        settings->setValue(OUTPUT_SCREEN_KEY, chosen->name());
    }
    if (Shown()) {
        Place(chosen);
    }
    FillScreenMenu();
}

void OutputControl::FollowScreens() {
    // A closed menu is left alone here; an open one is refreshed in place.
    if (screenMenu_ != nullptr && screenMenu_->isVisible()) {
        FillScreenMenu();
    }
    if (!Shown()) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QStringList names = ScreenNames();
    const QString chosenName = ChosenScreenName();
    // With no saved name, the search gives −1 at once, because an empty name must not be looked
    // up.
    const qsizetype chosen = chosenName.isEmpty() ? -1 : names.indexOf(chosenName);
    const qsizetype current = names.indexOf(output_->ScreenName());
    QScreen* target = nullptr;
    // The order of preference is: the chosen screen if present, then the output's current screen,
    // then Screen(), with the window closed when that would be none or the main window's screen.
    if (chosen >= 0) {
        target = screens.at(chosen);
    } else if (current >= 0) {
        // The chosen screen is still away: the output stays where it is.
        target = screens.at(current);
    } else {
        target = Screen();
        if (target == nullptr || target == window_.screen()) {
            // Only the main window's screen is left: the output would hide the controls.
            SetShown(false);
            notices_.Show(QStringLiteral("L'écran de sortie %1 n'est plus là : la fenêtre de "
                                         "sortie est fermée. Rouvrez-la par Affichage › "
                                         "Fenêtre de sortie quand l'écran est rebranché.")
                              .arg(output_->ScreenName()));
            return;
        }
    }
    // Besides a name change, this re-places the window when its screen object differs from the
    // target.
    if (target->name() != output_->ScreenName() || output_->screen() != target) {
        Place(target);
    }
}
