/*
 * Tests the drawing layer against a real 200 x 200 white QImage: the fixture creates fonts,
 * brushes and pens, attaches a CSurface to the image and makes it the global current surface. Each
 * test then draws through the free functions and reads pixels back, checking fill and line
 * extents, clipping, palette selection, text, and the readout box. A second group checks that a
 * missing surface or file ends the process with a given status, and how files are opened with
 * their size.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "CSurface.h"
#include "DrawingResources.h"
#include "FernModel.h"

using namespace DrawingResources;

namespace {

// The colours a user sees, written out rather than read from the palette.
constexpr QRgb WHITE = 0xFFFFFFFF;
constexpr QRgb BLACK = 0xFF000000;
constexpr QRgb BLUE = 0xFF0000FF;
constexpr QRgb GREEN = 0xFF00FF00;
constexpr QRgb CYAN = 0xFF00FFFF;
constexpr QRgb RED = 0xFFFF0000;

// Drawing resources created, and a white 200 x 200 canvas as the current surface.
class DrawingTest : public ::testing::Test {
protected:
    // Resources are created before the surface is attached and published as current, so every
    // drawing call in a test finds both ready.
    void SetUp() override {
        CreateFonts();
        CreateBrushesAndPens();
        canvas = QImage(200, 200, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        surface.Attach(&canvas);
        currentSurface = &surface;
    }
    // The surface lives in the fixture, so the global must not keep pointing at it once the test
    // object is destroyed.
    void TearDown() override { currentSurface = nullptr; }

    // Compares exact ARGB values; a Format_RGB32 image reports alpha 0xFF, which is why the
    // constants carry FF in their top byte.
    int CountPixels(QRgb colour) const {
        int count = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                count += canvas.pixel(x, y) == colour ? 1 : 0;
            }
        }
        return count;
    }

    QImage canvas;
    CSurface surface;
};

TEST_F(DrawingTest, FillBoxUsesTheCyanStartBrushAndLeavesOutTheFarEdges) {
    ASSERT_EQ(currentBrush, 3);
    EXPECT_TRUE(FillBox(10, 20, 30, 25));
    // Right and bottom edges are exclusive: x 10..29 by y 20..24 gives 20 * 5 = 100 cyan pixels.
    EXPECT_EQ(CountPixels(CYAN), 20 * 5);
    EXPECT_EQ(canvas.pixel(10, 20), CYAN);
    EXPECT_EQ(canvas.pixel(29, 24), CYAN);
    EXPECT_EQ(canvas.pixel(30, 24), WHITE);
    EXPECT_EQ(canvas.pixel(29, 25), WHITE);
}

TEST_F(DrawingTest, SelectPenIgnoresIndicesOutsideThePalette) {
    // Pen 4 stays selected through the three rejected indices, so the line comes out red.
    SelectPen(4);
    for (int index : {16, -1, 1000}) {
        SelectPen(index);
    }
    MoveToXY(5, 5);
    LineToXY(5, 50);
    EXPECT_EQ(canvas.pixel(5, 20), RED);
}

TEST_F(DrawingTest, LinesLeaveOutTheirEndPoint) {
    SelectPen(2);
    MoveToXY(10, 10);
    // From (10,10) to (12,12) only (10,10) and (11,11) are set, hence the count of 2.
    LineToXY(12, 12);
    EXPECT_EQ(canvas.pixel(10, 10), GREEN);
    EXPECT_EQ(canvas.pixel(11, 11), GREEN);
    EXPECT_EQ(canvas.pixel(12, 12), WHITE);
    EXPECT_EQ(CountPixels(GREEN), 2);

    MoveToXY(20, 100);
    LineToXY(60, 100);
    EXPECT_EQ(canvas.pixel(20, 100), GREEN);
    EXPECT_EQ(canvas.pixel(59, 100), GREEN);
    EXPECT_EQ(canvas.pixel(60, 100), WHITE);
}

TEST_F(DrawingTest, LinesFarOutsideTheSurfaceDrawNothing) {
    SelectPen(0);
    // This line lies wholly above the canvas and must set nothing, even with coordinates near the
    // 32-bit limits.
    MoveToXY(-2000000000, -2000000000);
    LineToXY(2000000000, -1999999999);
    MoveToXY(198, 198);
    // Clipped to the canvas, only (198,198) and (199,199) are drawn, so 2 black pixels in all.
    LineToXY(2147483647, 2147483647);
    EXPECT_EQ(CountPixels(BLACK), 2);
}

// The canvas may be copied (an export shares its pixels) or replaced by its owner between two
// drawings: a stroke goes into the canvas as it is now, never into pixels it no longer owns.
TEST_F(DrawingTest, StrokesGoIntoTheCanvasAsItIsNowNeverIntoACopy) {
    SelectPen(2);
    MoveToXY(10, 10);
    LineToXY(12, 12);
    const QImage copy = canvas;
    MoveToXY(20, 20);
    LineToXY(22, 22);
    {
        const CSurface::Run run(surface);
        surface.MoveTo(30, 30);
        surface.LineTo(32, 32);
    }
    EXPECT_EQ(canvas.pixel(21, 21), GREEN);
    EXPECT_EQ(canvas.pixel(31, 31), GREEN);
    EXPECT_EQ(copy.pixel(21, 21), WHITE);
    EXPECT_EQ(copy.pixel(31, 31), WHITE);

    // Assigning a new image to the attached canvas object; (351,251) is outside the old 200 x 200
    // area, so it proves the stroke reached the new pixels.
    canvas = QImage(400, 300, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    MoveToXY(350, 250);
    LineToXY(352, 252);
    EXPECT_EQ(canvas.pixel(351, 251), GREEN);
    EXPECT_EQ(CountPixels(GREEN), 2);
}

TEST_F(DrawingTest, TextColourWrapsItsIndexAndReturnsThePrevious) {
    EXPECT_EQ(SelectTextColour(17), BLACK);  // black at first, blue now
    EXPECT_EQ(SelectTextColour(4), BLUE);
}

TEST_F(DrawingTest, WriteTextDrawsWithTheFirstFontAndEmptyTextStillSucceeds) {
    EXPECT_EQ(currentFont, 0);
    EXPECT_TRUE(WriteText(10, 10, "vandrel"));
    // Any non-white pixel shows that ink was drawn.
    EXPECT_LT(CountPixels(WHITE), 200 * 200);
    const QImage before = canvas.copy();
    EXPECT_TRUE(WriteText(10, 100, ""));
    // An empty string still reports success and leaves every pixel unchanged.
    EXPECT_EQ(canvas, before);
}

TEST_F(DrawingTest, A4ReadoutShowsTheCoefficientInBlackOnACyanBox) {
    InitFern();
    ShowA4Readout();
    // The box spans columns and rows 0 to 149.
    EXPECT_EQ(canvas.pixel(149, 0), CYAN);
    EXPECT_EQ(canvas.pixel(150, 0), WHITE);
    EXPECT_EQ(canvas.pixel(0, 149), CYAN);
    // The text in the first font, whose cells are 20 pixels high.
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, y) == BLACK) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.height(), 20);
    EXPECT_GE(ink.height(), 10);
    EXPECT_LT(ink.right(), 150);
}

TEST(DrawingExitTest, MissingSurfaceOrFileEndsTheProcessWithItsStatus) {
    currentSurface = nullptr;
    // Only the low 8 bits of an exit status reach the parent, so 999 is seen as 231.
    EXPECT_EXIT(WriteText(0, 0, "x"), ::testing::ExitedWithCode(999 & 0xFF), "");
    std::int32_t size = 0;
    EXPECT_EXIT(OpenFileWithSize(nullptr, "rb", size), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(CloseFileOrExit(nullptr), ::testing::ExitedWithCode(121), "");
}

TEST(FileTest, OpenReportsTheSizeAndAMissingFileLeavesItAlone) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/seven").toLocal8Bit();
    std::FILE* write = std::fopen(path.constData(), "wb");
    ASSERT_NE(write, nullptr);
    std::fputs("1234567", write);
    std::fclose(write);

    // -5 is a marker: it must become 7 on success and stay as it is on failure.
    std::int32_t size = -5;
    std::FILE* stream = OpenFileWithSize(path.constData(), "rb", size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(size, 7);
    // Measuring the size must leave the stream positioned at its first byte.
    EXPECT_EQ(std::fgetc(stream), '1');  // back at the start
    EXPECT_EQ(CloseFileOrExit(stream), 0);

    size = -5;
    const QByteArray missing = (dir.path() + "/missing").toLocal8Bit();
    EXPECT_EQ(OpenFileWithSize(missing.constData(), "rb", size), nullptr);
    EXPECT_EQ(size, -5);
}

}  // namespace
