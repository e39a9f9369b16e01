#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "CSurface.h"
#include "DrawingResources.h"
#include "FernModel.h"

using namespace DrawingResources;

namespace {

constexpr QRgb WHITE = 0xFFFFFFFF;

// Drawing resources created, and a white 200 x 200 canvas as the current surface.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateFonts();
        CreateBrushesAndPens();
        canvas = QImage(200, 200, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        surface.Attach(&canvas);
        currentSurface = &surface;
    }
    void TearDown() override { currentSurface = nullptr; }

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

TEST(PaletteTest, HoldsTheSixteenColours) {
    const QRgb expected[] = {
        qRgb(0, 0, 0),       qRgb(0, 0, 255),     qRgb(0, 255, 0),    qRgb(0, 255, 255),
        qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(165, 42, 42),  qRgb(211, 211, 211),
        qRgb(47, 79, 79),    qRgb(173, 216, 230), qRgb(32, 178, 170), qRgb(224, 255, 255),
        qRgb(240, 128, 128), qRgb(219, 112, 147), qRgb(255, 255, 0),  qRgb(255, 255, 255),
    };
    for (int i = 0; i < COLOUR_COUNT; ++i) {
        EXPECT_EQ(palette[i], expected[i]) << i;
    }
}

TEST_F(DrawingTest, FontsFollowTheirTable) {
    for (int i = 0; i < FONT_COUNT; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(fonts[i].has_value());
        EXPECT_EQ(fonts[i]->pixelSize(), fontTable[i].height);
        EXPECT_EQ(fonts[i]->weight(), fontTable[i].weight);
        EXPECT_FALSE(fonts[i]->italic());
    }
    EXPECT_EQ(fonts[10]->styleHint(), QFont::TypeWriter);
    EXPECT_EQ(fonts[0]->styleHint(), QFont::Serif);
}

TEST_F(DrawingTest, FillBoxUsesTheCyanStartBrushAndLeavesOutTheFarEdges) {
    ASSERT_EQ(currentBrush, 3);
    EXPECT_TRUE(FillBox(10, 20, 30, 25));
    EXPECT_EQ(CountPixels(palette[3]), 20 * 5);
    EXPECT_EQ(canvas.pixel(10, 20), palette[3]);
    EXPECT_EQ(canvas.pixel(29, 24), palette[3]);
    EXPECT_EQ(canvas.pixel(30, 24), WHITE);
    EXPECT_EQ(canvas.pixel(29, 25), WHITE);
}

TEST_F(DrawingTest, SelectPenIgnoresIndicesOutsideThePalette) {
    SelectPen(4);
    for (int index : {16, -1, 1000}) {
        SelectPen(index);
    }
    MoveToXY(5, 5);
    LineToXY(5, 50);
    EXPECT_EQ(canvas.pixel(5, 20), palette[4]);
}

TEST_F(DrawingTest, LinesLeaveOutTheirEndPoint) {
    SelectPen(2);
    MoveToXY(10, 10);
    LineToXY(12, 12);
    EXPECT_EQ(canvas.pixel(10, 10), palette[2]);
    EXPECT_EQ(canvas.pixel(11, 11), palette[2]);
    EXPECT_EQ(canvas.pixel(12, 12), WHITE);
    EXPECT_EQ(CountPixels(palette[2]), 2);

    MoveToXY(20, 100);
    LineToXY(60, 100);
    EXPECT_EQ(canvas.pixel(20, 100), palette[2]);
    EXPECT_EQ(canvas.pixel(59, 100), palette[2]);
    EXPECT_EQ(canvas.pixel(60, 100), WHITE);
}

TEST_F(DrawingTest, LinesFarOutsideTheSurfaceDrawNothing) {
    SelectPen(0);
    MoveToXY(-2000000000, -2000000000);
    LineToXY(2000000000, -1999999999);
    MoveToXY(198, 198);
    LineToXY(2147483647, 2147483647);
    EXPECT_EQ(CountPixels(palette[0]), 2);
}

TEST_F(DrawingTest, TextColourWrapsItsIndexAndReturnsThePrevious) {
    EXPECT_EQ(SelectTextColour(17), palette[0]);  // black at first, blue now
    EXPECT_EQ(SelectTextColour(4), palette[1]);
}

TEST_F(DrawingTest, WriteTextDrawsWithTheFirstFontAndEmptyTextStillSucceeds) {
    EXPECT_EQ(currentFont, 0);
    EXPECT_TRUE(WriteText(10, 10, "vandrel"));
    EXPECT_LT(CountPixels(WHITE), 200 * 200);
    const QImage before = canvas.copy();
    EXPECT_TRUE(WriteText(10, 100, ""));
    EXPECT_EQ(canvas, before);
}

TEST_F(DrawingTest, A4ReadoutFillsItsBoxAndWritesTheCoefficient) {
    InitFern();
    ShowA4Readout();
    EXPECT_EQ(canvas.pixel(149, 0), palette[3]);
    EXPECT_EQ(canvas.pixel(150, 0), WHITE);
    EXPECT_LT(CountPixels(palette[3]), 150 * 150);  // the text covers part of the box
}

TEST(DrawingExitTest, MissingSurfaceOrFileEndsTheProcessWithItsStatus) {
    currentSurface = nullptr;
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

    std::int32_t size = -5;
    std::FILE* stream = OpenFileWithSize(path.constData(), "rb", size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(std::fgetc(stream), '1');  // back at the start
    EXPECT_EQ(CloseFileOrExit(stream), 0);

    size = -5;
    const QByteArray missing = (dir.path() + "/missing").toLocal8Bit();
    EXPECT_EQ(OpenFileWithSize(missing.constData(), "rb", size), nullptr);
    EXPECT_EQ(size, -5);
}

}  // namespace
