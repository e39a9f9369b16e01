#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "CMainFrame.h"
#include "CVandrelApp.h"
#include "CVandrelView.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "OutputControl.h"
#include "OutputWindow.h"
#include "ResourceIds.h"
#include "TestApp.h"
#include "ViewHarness.h"

namespace {

const QString SCREEN_KEY = QStringLiteral("Output/Screen");

TEST(OutputScreenIndex, ChosenScreenElseAnotherThanTheMainWindowsElseTheMainWindows) {
    struct Case {
        const char* name;
        QStringList names;
        QString chosen;
        int mainIndex;
        int expected;
    };
    const QStringList two{"eDP-1", "HDMI-1"};
    const Case cases[] = {
        {"chosen and there", two, "HDMI-1", 0, 1},
        {"the main window's own, chosen on purpose", two, "eDP-1", 0, 0},
        {"chosen but away: the other one", two, "DP-2", 0, 1},
        {"nothing chosen, main window on the second", two, "", 1, 0},
        {"three screens, main in the middle", {"A", "B", "C"}, "", 1, 0},
        {"one screen: the main window's", {"eDP-1"}, "HDMI-1", 0, 0},
        {"main window's screen unknown", two, "", -1, 0},
        {"no screen at all", {}, "HDMI-1", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutputScreenIndex(c.names, c.chosen, c.mainIndex), c.expected);
    }
}

// The program as it starts, with no screen chosen yet.
class OutputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove(SCREEN_KEY);
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        QApplication::processEvents();
    }

    void TearDown() override {
        frame->SetOutputShown(false);
        FernModel::panOffset = {};
        QSettings().remove(SCREEN_KEY);
    }

    QAction* OutputItem() const { return frame->Action(Ids::ID_VIEW_OUTPUT_WINDOW); }

    OutputWindow* Open() {
        OutputItem()->trigger();
        QApplication::processEvents();
        return frame->Output().Window();
    }

    // The green pixels' bounding box in `picture`, within `area`.
    static QRect GreenBox(const QImage& picture, const QRect& area) {
        QRect box;
        for (const QPoint& p : ViewHarness::GreenPixels(picture.copy(area))) {
            box |= QRect(p, QSize(1, 1));
        }
        return box;
    }

    CVandrelApp* app = nullptr;
    CMainFrame* frame = nullptr;
};

// The menu item opens and closes the window, and so do Échap and the window system, which
// uncheck the item.
TEST_F(OutputWindowTest, MenuOpensItFullScreenAndEscapeOrTheMenuClosesIt) {
    struct Way {
        const char* name;
        std::function<void(OutputWindow&)> close;
    };
    const Way ways[] = {
        {"the menu item", [this](OutputWindow&) { OutputItem()->trigger(); }},
        {"Échap", [](OutputWindow& output) { QTest::keyClick(&output, Qt::Key_Escape); }},
        {"the window system", [](OutputWindow& output) { output.close(); }},
    };
    ASSERT_TRUE(OutputItem()->isCheckable());
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        OutputWindow* output = Open();
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->isVisible());
        EXPECT_TRUE(output->isFullScreen());
        EXPECT_EQ(output->geometry(), output->screen()->geometry());
        EXPECT_TRUE(OutputItem()->isChecked());
        // Only the picture: no menu, no bars.
        EXPECT_TRUE(output->findChildren<QWidget*>().isEmpty());
        way.close(*output);
        QApplication::processEvents();
        EXPECT_FALSE(output->isVisible());
        EXPECT_FALSE(OutputItem()->isChecked());
        EXPECT_TRUE(frame->isVisible());
    }
    // Other keys do nothing there.
    OutputWindow* output = Open();
    QTest::keyClick(output, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(output, Qt::Key_F11);
    EXPECT_TRUE(output->isVisible());
}

// The pointer hides after the idle time without a move, and each move shows it and starts the
// time again.
TEST_F(OutputWindowTest, PointerHidesOnceItStopsMoving) {
    constexpr int IDLE_MS = 300;
    OutputControl control(*frame->View(), *frame, AppObjects().Notices(), IDLE_MS);
    control.SetShown(true);
    OutputWindow* output = control.Window();
    ASSERT_NE(output, nullptr);
    // The idle time runs from the showing; no event has been handled since.
    EXPECT_FALSE(output->PointerHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return output->PointerHidden(); }, 5000));
    // Moving every 60 ms for more than twice the idle time, it stays shown.
    QElapsedTimer moving;
    moving.start();
    for (int x = 10; moving.elapsed() < 2 * IDLE_MS + 100; x += 3) {
        const QPointF at(x, 40);
        QMouseEvent move(QEvent::MouseMove, at, output->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(output, &move);
        QApplication::processEvents();
        EXPECT_FALSE(output->PointerHidden()) << "after " << moving.elapsed() << " ms";
        QTest::qWait(60);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return output->PointerHidden(); }, 5000));
    // Closed, the window gives the pointer back.
    output->close();
    EXPECT_FALSE(output->PointerHidden());
}

// The output shows the view's picture, scaled to fill it with its proportions kept, and follows
// each change of the figure through the view, changing nothing itself.
TEST_F(OutputWindowTest, PictureMirrorsTheViewAfterEachChange) {
    OutputWindow* output = Open();
    CVandrelView* view = frame->View();
    QSignalSpy changes(view, &CVandrelView::shownPictureChanged);
    const QRect target = output->PictureRect();
    const QSize picture = view->ShownPicture().size();
    ASSERT_FALSE(target.isEmpty());
    EXPECT_EQ(target.size(), picture.scaled(output->size(), Qt::KeepAspectRatio));
    EXPECT_TRUE(target.width() == output->width() || target.height() == output->height());
    EXPECT_EQ(target.center(), output->rect().center());
    const double scale = double(target.width()) / picture.width();
    const auto expectMirrored = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->RedrawPending(); }, 10000));
        QApplication::processEvents();
        const QRect shown = GreenBox(view->ShownPicture(), QRect(QPoint(), picture));
        ASSERT_FALSE(shown.isEmpty());
        // What reached the output's screen, not a fresh rendering of it.
        const QImage screen = output->screen()->grabWindow(output->winId()).toImage();
        const QRect mirrored = GreenBox(screen, target);
        const auto near = [&](int outputPixel, int viewPixel) {
            return std::abs(outputPixel - viewPixel * scale) <= scale + 1;
        };
        EXPECT_TRUE(near(mirrored.left(), shown.left()) && near(mirrored.top(), shown.top()) &&
                    near(mirrored.right() + 1, shown.right() + 1) &&
                    near(mirrored.bottom() + 1, shown.bottom() + 1))
            << "view " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
            << shown.height() << ", output " << mirrored.x() << "," << mirrored.y() << " "
            << mirrored.width() << "x" << mirrored.height() << " at scale " << scale;
    };
    expectMirrored();
    AppObjects().Owner().Pan(-60, 40);
    QApplication::processEvents();
    expectMirrored();
    EXPECT_GE(changes.count(), 1);
    // Painting the output asks nothing of the view.
    output->repaint();
    EXPECT_FALSE(view->RedrawPending());
}

// Écran de sortie lists the screens by name and geometry with the output's one checked; the
// choice is kept by name, and opening follows it when that screen is there and goes elsewhere
// when it is not.
TEST_F(OutputWindowTest, ScreenChoiceIsListedKeptAndApplied) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    QMenu* menu = frame->Output().ScreenMenu();
    ASSERT_NE(menu, nullptr);
    frame->Output().FillScreenMenu();
    int listed = 0;
    for (QAction* item : menu->actions()) {
        listed += item->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(listed, std::min<qsizetype>(screens.size(), 16));
    QAction* first = frame->Action(Ids::ID_VIEW_OUTPUT_SCREEN_FIRST);
    const QRect geometry = screens.first()->geometry();
    EXPECT_EQ(first->text(), QStringLiteral("&1 %1 : %2 × %3 à (%4, %5)")
                                 .arg(screens.first()->name())
                                 .arg(geometry.width())
                                 .arg(geometry.height())
                                 .arg(geometry.x())
                                 .arg(geometry.y()));
    EXPECT_TRUE(first->isCheckable());
    EXPECT_EQ(first->isChecked(), frame->Output().Screen() == screens.first());

    first->trigger();
    EXPECT_EQ(QSettings().value(SCREEN_KEY).toString(), screens.first()->name());
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(Open()->screen(), screens.first());
    frame->SetOutputShown(false);

    // A screen that is not plugged in stays chosen, and the output opens on another meanwhile.
    QSettings().setValue(SCREEN_KEY, QStringLiteral("HDMI-9"));
    OutputWindow* output = Open();
    EXPECT_TRUE(output->isVisible());
    EXPECT_TRUE(screens.contains(output->screen()));
    EXPECT_EQ(QSettings().value(SCREEN_KEY).toString(), QStringLiteral("HDMI-9"));
    // An item past the last screen does nothing.
    EXPECT_FALSE(frame->RouteCommand(Ids::ID_VIEW_OUTPUT_SCREEN_LAST, false));
}

}  // namespace
