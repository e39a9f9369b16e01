#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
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
#include "Rendering.h"
#include "ResourceIds.h"
#include "StatusPanes.h"
#include "TestApp.h"
#include "ViewHarness.h"

namespace {

const QString SCREEN_KEY = QStringLiteral("Output/Screen");
const QString SIZE_KEY = QStringLiteral("Output/Size");
const QString FRAMING_KEY = QStringLiteral("Output/Framing");

// Of the picture's columns and rows that are not of one colour, the larger share of those that
// repeat the one before them: about 1 - 1/k for a picture enlarged k times by repeating pixels,
// a few hundredths for one drawn at its size; and how many columns and rows are not of one colour.
struct Repetition {
    double share = 0;
    int lines = 0;
};
Repetition RepeatedLines(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    };
    const auto share = [](int repeated, int lines) {
        return lines == 0 ? 0.0 : double(repeated) / lines;
    };
    int repeatedColumns = 0;
    int columns = 0;
    for (int x = 1; x < w; ++x) {
        bool uniform = true;
        bool same = true;
        for (int y = 0; y < h; ++y) {
            uniform = uniform && pixel(x, y) == pixel(x, 0);
            same = same && pixel(x, y) == pixel(x - 1, y);
        }
        columns += uniform ? 0 : 1;
        repeatedColumns += !uniform && same ? 1 : 0;
    }
    int repeatedRows = 0;
    int rows = 0;
    for (int y = 1; y < h; ++y) {
        bool uniform = true;
        bool same = true;
        for (int x = 0; x < w; ++x) {
            uniform = uniform && pixel(x, y) == pixel(0, y);
            same = same && pixel(x, y) == pixel(x, y - 1);
        }
        rows += uniform ? 0 : 1;
        repeatedRows += !uniform && same ? 1 : 0;
    }
    return {std::max(share(repeatedColumns, columns), share(repeatedRows, rows)), columns + rows};
}

TEST(OutputSettings, KeptTextsElseTheDefaults) {
    struct Case {
        const char* size;
        const char* framing;
        QSize expectedSize;
        OutputSettings::Framing expectedFraming;
    };
    using F = OutputSettings::Framing;
    const Case cases[] = {
        {"", "", QSize(), F::View},
        {"screen", "view", QSize(), F::View},
        {"1920x1080", "figure", QSize(1920, 1080), F::Figure},
        {" 1280 X 720 ", " figure ", QSize(1280, 720), F::Figure},
        {"1920×1080", "", QSize(1920, 1080), F::View},
        {"16x8192", "", QSize(16, 8192), F::View},
        {"15x100", "Figure", QSize(), F::View},
        {"8193x100", "figures", QSize(), F::View},
        {"0x0", "1", QSize(), F::View},
        {"-1920x1080", "", QSize(), F::View},
        {"1920x1080x3", "", QSize(), F::View},
        {"99999999999x1080", "", QSize(), F::View},
        {"1920,5x1080", "", QSize(), F::View},
        {"grand", "", QSize(), F::View},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.framing);
        const OutputSettings settings =
            ParseOutputSettings(QString::fromUtf8(c.size), QString::fromUtf8(c.framing));
        EXPECT_EQ(settings.size, c.expectedSize);
        EXPECT_EQ(settings.framing, c.expectedFraming);
    }
}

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
        QSettings().remove(SIZE_KEY);
        QSettings().remove(FRAMING_KEY);
        app = static_cast<CVandrelApp*>(qApp);
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        QApplication::processEvents();
    }

    void TearDown() override {
        frame->SetOutputShown(false);
        frame->View()->SetRendering(Rendering::Points);
        FernModel::panOffset = {};
        QSettings().remove(SCREEN_KEY);
        QSettings().remove(SIZE_KEY);
        QSettings().remove(FRAMING_KEY);
    }

    // Waits for the output's picture of the figure as it is now, at the output's size: in
    // density mode one counted at full size, not the enlarged first one.
    bool PictureSettles(OutputWindow& output) const {
        return QTest::qWaitFor(
            [&] {
                QApplication::processEvents();
                const QImage& picture = output.Picture();
                const QSize wanted = output.PictureRect().size() * output.devicePixelRatio();
                if (picture.isNull() || picture.size() != wanted) {
                    return false;
                }
                const DensityRenderer& renderer = output.Renderer();
                return frame->View()->CurrentRendering() == Rendering::Points ||
                       (renderer.ShowsNewest() && renderer.Picture().chains > 0);
            },
            30000);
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
    OutputControl control(AppObjects().Owner(), *frame->View(), *frame, AppObjects().Notices(),
                          IDLE_MS);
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

// The output shows the region the view shows, scaled to fit it with its proportions kept and
// centred, and follows each change of the figure, changing nothing itself.
TEST_F(OutputWindowTest, PictureFramesTheViewsRegionAfterEachChange) {
    OutputWindow* output = Open();
    CVandrelView* view = frame->View();
    QSignalSpy changes(view, &CVandrelView::shownPictureChanged);
    const QSize picture = view->ShownPicture().size();
    QRect target(QPoint(), picture.scaled(output->size(), Qt::KeepAspectRatio));
    target.moveCenter(output->rect().center());
    ASSERT_FALSE(target.isEmpty());
    const double scale = double(target.width()) / picture.width();
    const auto expectMirrored = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->RedrawPending(); }, 10000));
        QApplication::processEvents();
        const QRect shown = GreenBox(view->ShownPicture(), QRect(QPoint(), picture));
        ASSERT_FALSE(shown.isEmpty());
        // Drawn anew at the output's size, the figure's sparse tips reach a few pixels more or
        // less far than in the view.
        const auto near = [&](int outputPixel, int viewPixel) {
            return std::abs(outputPixel - viewPixel * scale) <= scale + 4;
        };
        QRect mirrored;
        // The output follows within a frame or two.
        const bool followed = QTest::qWaitFor(
            [&] {
                // What reached the output's screen, not a fresh rendering of it.
                const QImage screen = output->screen()->grabWindow(output->winId()).toImage();
                mirrored = GreenBox(screen, target);
                return near(mirrored.left(), shown.left()) && near(mirrored.top(), shown.top()) &&
                       near(mirrored.right() + 1, shown.right() + 1) &&
                       near(mirrored.bottom() + 1, shown.bottom() + 1);
            },
            5000);
        EXPECT_TRUE(followed) << "view " << shown.x() << "," << shown.y() << " " << shown.width()
                              << "x" << shown.height() << ", output " << mirrored.x() << ","
                              << mirrored.y() << " " << mirrored.width() << "x" << mirrored.height()
                              << " at scale " << scale;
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

// The output draws the figure for its own size in both renderings: no column or row repeats
// the one before it, as they do in the view's smaller picture enlarged to the output's size.
TEST_F(OutputWindowTest, PictureIsDrawnAtTheOutputsOwnSize) {
    frame->resize(420, 320);
    QApplication::processEvents();
    frame->View()->OnViewFit();
    for (const Rendering rendering : {Rendering::Points, Rendering::Density}) {
        SCOPED_TRACE(rendering == Rendering::Points ? "points" : "density");
        frame->View()->SetRendering(rendering);
        OutputWindow* output = Open();
        ASSERT_NE(output, nullptr);
        ASSERT_TRUE(PictureSettles(*output));
        const QImage picture = output->Picture();
        EXPECT_EQ(output->PictureRect(), output->rect());
        const QImage view = frame->View()->ShownPicture();
        ASSERT_LT(view.width(), picture.width());
        const QImage enlarged = view.scaled(picture.size(), Qt::KeepAspectRatio);
        EXPECT_GT(RepeatedLines(enlarged).share, 0.3);
        const Repetition drawn = RepeatedLines(picture);
        EXPECT_GT(drawn.lines, output->width() / 4);
        // Some lines of the figure itself repeat: the stem, solid runs of the fronds.
        EXPECT_LT(drawn.share, 0.1);
        // What reached the screen is that picture, pixel for pixel.
        output->repaint();
        const QImage screen = output->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(screen, picture.convertToFormat(QImage::Format_RGB32));
        frame->SetOutputShown(false);
    }
}

// A size of its own is fitted into the window with its proportions, never enlarged, and centred
// on black; the picture is drawn at that size.
TEST_F(OutputWindowTest, SizeOfItsOwnIsLetterboxed) {
    OutputWindow* output = Open();
    const QSize window = output->size();
    frame->SetOutputShown(false);
    struct Case {
        const char* kept;
        QSize expected;
    };
    const QSize wide = QSize(1920, 1080).scaled(window, Qt::KeepAspectRatio);
    const Case cases[] = {
        {"1920x1080", wide},
        {"200x100", QSize(200, 100)},
        {"0x1080", window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        QSettings().setValue(SIZE_KEY, QString::fromUtf8(c.kept));
        output = Open();
        ASSERT_EQ(output->PictureRect().size(), c.expected);
        EXPECT_EQ(output->PictureRect().center(), output->rect().center());
        ASSERT_TRUE(PictureSettles(*output));
        EXPECT_EQ(output->Picture().size(), c.expected);
        output->repaint();
        const QImage screen = output->grab().toImage();
        if (c.expected != window) {
            const QRect inside = output->PictureRect();
            for (const QRect& margin : QRegion(output->rect()) - inside) {
                EXPECT_EQ(screen.pixel(margin.center()), qRgb(0, 0, 0));
            }
        }
        frame->SetOutputShown(false);
    }
}

// F7 and Sortie noire show black and do no work; F8 and Figer la sortie keep the picture while
// the figure moves; each comes back to the figure as it is then. Reopening starts with neither.
TEST_F(OutputWindowTest, BlackoutAndFreeze) {
    QAction* blackoutItem = frame->Action(Ids::ID_VIEW_OUTPUT_BLACKOUT);
    QAction* freezeItem = frame->Action(Ids::ID_VIEW_OUTPUT_FREEZE);
    EXPECT_FALSE(frame->RouteCommand(Ids::ID_VIEW_OUTPUT_BLACKOUT, false));
    OutputWindow* output = Open();
    ASSERT_TRUE(PictureSettles(*output));
    const auto allBlack = [&] {
        output->repaint();
        const QImage screen = output->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                if (screen.pixel(x, y) != qRgb(0, 0, 0)) {
                    return false;
                }
            }
        }
        return true;
    };
    ASSERT_FALSE(allBlack());

    struct Way {
        const char* name;
        std::function<void()> blackout;
        std::function<void()> freeze;
    };
    const Way ways[] = {
        {"keys", [&] { QTest::keyClick(output, Qt::Key_F7); },
         [&] { QTest::keyClick(output, Qt::Key_F8); }},
        {"menu", [&] { blackoutItem->trigger(); }, [&] { freezeItem->trigger(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.blackout();
        EXPECT_TRUE(output->Blackout());
        EXPECT_TRUE(allBlack());
        frame->UpdateCommandUI();
        EXPECT_TRUE(blackoutItem->isChecked());
        AppObjects().Owner().Pan(30, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->RedrawPending(); }, 5000));
        EXPECT_TRUE(allBlack());
        way.blackout();
        EXPECT_FALSE(output->Blackout());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !allBlack(); }, 5000));

        ASSERT_TRUE(PictureSettles(*output));
        way.freeze();
        EXPECT_TRUE(output->Frozen());
        const QImage kept = output->Picture();
        AppObjects().Owner().Pan(-40, 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->View()->RedrawPending(); }, 5000));
        EXPECT_EQ(output->Picture(), kept);
        way.freeze();
        EXPECT_FALSE(output->Frozen());
        ASSERT_TRUE(QTest::qWaitFor([&] { return output->Picture() != kept; }, 5000));
    }
    // Échap still closes; opened again, the output shows the figure.
    QTest::keyClick(output, Qt::Key_F7);
    QTest::keyClick(output, Qt::Key_F8);
    QTest::keyClick(output, Qt::Key_Escape);
    EXPECT_FALSE(output->isVisible());
    output = Open();
    EXPECT_FALSE(output->Blackout());
    EXPECT_FALSE(output->Frozen());
}

// The status bar reads the output's frame rate while it is open: pictures come as the figure
// moves; the readout goes with the window.
TEST_F(OutputWindowTest, FrameRateReadout) {
    const QRegularExpression readout(QStringLiteral("^Sortie : (\\d+) images/s$"));
    EXPECT_TRUE(frame->Panes().OutputPaneText().isEmpty() ||
                !frame->statusBar()->findChild<QLabel*>(QStringLiteral("outputPane"))->isVisible());
    OutputWindow* output = Open();
    ASSERT_TRUE(readout.match(frame->Panes().OutputPaneText()).hasMatch());
    // A pan each time the output shows the one before, for a while: several pictures a second.
    QElapsedTimer moving;
    moving.start();
    while (moving.elapsed() < 600) {
        const QImage before = output->Picture();
        AppObjects().Owner().Pan(1, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return output->Picture() != before; }, 5000));
    }
    EXPECT_GE(output->FrameRate(), 5);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch match = readout.match(frame->Panes().OutputPaneText());
            return match.hasMatch() && match.captured(1).toInt() >= 5;
        },
        2000));
    output->close();
    QApplication::processEvents();
    EXPECT_TRUE(frame->Panes().OutputPaneText().isEmpty());
}

// In density mode the view shows the output's pictures, scaled to its size, and its own
// renderer rests; blacked out, frozen or framing the whole figure, the output lends nothing and
// the view refines its own picture again.
TEST_F(OutputWindowTest, ViewSharesTheOutputsDensityPicture) {
    CVandrelView* view = frame->View();
    view->SetRendering(Rendering::Density);
    OutputWindow* output = Open();
    ASSERT_TRUE(PictureSettles(*output));
    EXPECT_TRUE(output->SharesWithView());
    EXPECT_EQ(view->DensitySource(), &output->Renderer());
    const std::int64_t own = view->Renderer().PicturesShown();
    AppObjects().Owner().Pan(25, -10);
    ASSERT_TRUE(PictureSettles(*output));
    EXPECT_EQ(view->Renderer().PicturesShown(), own);
    // Its worker may still be leaving a pass it was told to stop: it must come to rest.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Renderer().WorkerWaiting(); }, 5000));
    EXPECT_EQ(view->ShownPicture().size(), view->size());
    EXPECT_FALSE(view->DensityStatusText().isEmpty());

    struct Way {
        const char* name;
        std::function<void(bool)> set;
    };
    const Way ways[] = {
        {"blackout", [&](bool on) { output->SetBlackout(on); }},
        {"freeze", [&](bool on) { output->SetFrozen(on); }},
        {"figure framing",
         [&](bool on) {
             OutputSettings settings;
             settings.framing =
                 on ? OutputSettings::Framing::Figure : OutputSettings::Framing::View;
             output->SetSettings(settings);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.set(true);
        EXPECT_EQ(view->DensitySource(), nullptr);
        const std::int64_t before = view->Renderer().PicturesShown();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return view->Renderer().PicturesShown() > before; }, 10000));
        way.set(false);
        EXPECT_EQ(view->DensitySource(), &output->Renderer());
    }
    output->close();
    EXPECT_EQ(view->DensitySource(), nullptr);
}

// Taille de la sortie and Cadrage de la sortie keep their choice in the settings, checked in the
// menu, and an open output follows at once.
TEST_F(OutputWindowTest, SizeAndFramingItemsKeepTheirChoice) {
    OutputWindow* output = Open();
    const QSize window = output->size();
    struct Case {
        int item;
        const char* size;
        const char* framing;
        QSize picture;
    };
    const Case cases[] = {
        {Ids::ID_VIEW_OUTPUT_SIZE_1080, "1920x1080", "view",
         QSize(1920, 1080).scaled(window, Qt::KeepAspectRatio)},
        {Ids::ID_VIEW_OUTPUT_FRAME_FIGURE, "1920x1080", "figure",
         QSize(1920, 1080).scaled(window, Qt::KeepAspectRatio)},
        {Ids::ID_VIEW_OUTPUT_SIZE_SCREEN, "screen", "figure", window},
        {Ids::ID_VIEW_OUTPUT_FRAME_VIEW, "screen", "view", window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        frame->Action(c.item)->trigger();
        EXPECT_EQ(QSettings().value(SIZE_KEY).toString(), QString::fromUtf8(c.size));
        EXPECT_EQ(QSettings().value(FRAMING_KEY).toString(), QString::fromUtf8(c.framing));
        EXPECT_EQ(output->PictureRect().size(), c.picture);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->Action(c.item)->isChecked());
    }
    // A size the menu does not list checks none of its items.
    QSettings().setValue(SIZE_KEY, QStringLiteral("800x600"));
    frame->UpdateCommandUI();
    for (int id = Ids::ID_VIEW_OUTPUT_SIZE_SCREEN; id <= Ids::ID_VIEW_OUTPUT_SIZE_2160; ++id) {
        EXPECT_FALSE(frame->Action(id)->isChecked()) << id;
    }
}

}  // namespace
