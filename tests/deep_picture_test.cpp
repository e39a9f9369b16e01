// The density pictures deeper than 8 bits a channel: 16-bit PNG through Qt and OpenEXR through
// its library, read back and held against the tone-mapped values and the 8-bit picture.
#include <gtest/gtest.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <half.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DensityExport.h"
#include "DensityRender.h"
#include "DensityTone.h"
#include "ExrPicture.h"
#include "FernLook.h"
#include "FernModel.h"
#include "ModelFigure.h"

namespace {

// The start fern whole in a 64 x 48 picture, 2 x 2 cells a pixel, at 200 points a pixel.
DensityPictureRequest SmallRequest() {
    InitFern();
    FernFigure figure = CaptureFern();
    figure.view = FernView{4.0, 0, 0};
    DensityPictureRequest request = DensityPictureFor(figure, FernLook{}, QSize(64, 48), 1, 200.0);
    request.job.originX = 32;
    request.job.originY = 45;
    request.threads = 2;
    return request;
}

struct ExrRead {
    int width = 0;
    int height = 0;
    Imf::PixelType type = Imf::UINT;
    std::vector<float> rgb;
};

// The R, G and B channels of an OpenEXR file, as floats, through the library.
ExrRead ReadExr(const QByteArray& bytes, const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("lue.exr"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    Imf::InputFile input(path.toLocal8Bit().constData());
    const Imath::Box2i window = input.header().dataWindow();
    ExrRead read;
    read.width = window.max.x - window.min.x + 1;
    read.height = window.max.y - window.min.y + 1;
    read.rgb.resize(std::size_t{3} * static_cast<std::size_t>(read.width * read.height));
    Imf::FrameBuffer frame;
    const char* const names[] = {"R", "G", "B"};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const Imf::Channel* channel = input.header().channels().findChannel(names[ch]);
        EXPECT_NE(channel, nullptr) << names[ch];
        if (channel == nullptr) {
            return {};
        }
        read.type = channel->type;
        char* origin = reinterpret_cast<char*>(read.rgb.data() + ch) -
                       (window.min.y * read.width + window.min.x) * 3 * sizeof(float);
        frame.insert(names[ch], Imf::Slice(Imf::FLOAT, origin, 3 * sizeof(float),
                                           3 * sizeof(float) * read.width));
    }
    EXPECT_EQ(input.header().channels().findChannel("A"), nullptr);
    input.setFrameBuffer(frame);
    input.readPixels(window.min.y, window.max.y);
    return read;
}

int Byte(std::uint32_t pixel, int ch) {
    return static_cast<int>(pixel >> (16 - 8 * ch) & 0xFF);
}

}  // namespace

// One figure drawn at 8 and 16 bits in PNG and in OpenEXR half and float: every deeper channel
// is the tone-mapped value at its precision and rounds to the 8-bit picture's byte, and the 16-bit
// one carries more than 8 bits.
TEST(DeepPictureTest, SixteenBitPngAndOpenExrRoundToTheEightBitPicture) {
    const DensityPictureRequest request = SmallRequest();
    const LinearPicture linear =
        RenderDensityLinear(request.job, request.chains, request.threads, request.tone);
    ASSERT_EQ(linear.rgb.size(), std::size_t{3} * 64 * 48);
    QImage eight;
    ASSERT_TRUE(eight.loadFromData(DrawDensityPicture(request, "PNG").bytes, "PNG"));
    eight = eight.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(eight.size(), QSize(64, 48));
    const auto eightAt = [&](std::size_t i, int ch) {
        const int x = static_cast<int>(i % 64);
        const int y = static_cast<int>(i / 64);
        return Byte(eight.pixel(x, y), ch);
    };
    std::vector<int> bytes;
    for (std::size_t i = 0; i < linear.rgb.size(); ++i) {
        bytes.push_back(eightAt(i / 3, static_cast<int>(i % 3)));
        ASSERT_EQ(bytes.back(), PictureChannelByte(linear.rgb[i])) << i;
    }

    const EncodedPicture png16 = DrawDensityPicture(request, PictureEncoding{"PNG", 16});
    ASSERT_TRUE(png16.error.isEmpty()) << png16.error.toStdString();
    QImage deep;
    ASSERT_TRUE(deep.loadFromData(png16.bytes, "PNG"));
    ASSERT_EQ(deep.size(), QSize(64, 48));
    EXPECT_EQ(deep.depth(), 64);
    EXPECT_FALSE(deep.hasAlphaChannel());
    int finer = 0;
    int between = 0;  // values strictly between 0 and 1: the figure, not the background
    for (std::size_t i = 0; i < linear.rgb.size(); ++i) {
        const QRgba64 pixel =
            deep.pixelColor(static_cast<int>(i / 3 % 64), static_cast<int>(i / 3 / 64)).rgba64();
        const int ch = static_cast<int>(i % 3);
        const int value = ch == 0 ? pixel.red() : ch == 1 ? pixel.green() : pixel.blue();
        ASSERT_EQ(value, std::lround(static_cast<double>(linear.rgb[i]) * 65535.0)) << i;
        ASSERT_EQ(std::floor(value / 65535.0 * 255.0 + 0.5), bytes[i]) << i;
        finer += value % 257 != 0 ? 1 : 0;
        between += value > 0 && value < 65535 ? 1 : 0;
    }
    EXPECT_GT(between, 500);
    EXPECT_GT(finer, between * 9 / 10);

    const QTemporaryDir dir;
    for (const int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        const EncodedPicture exr = DrawDensityPicture(request, PictureEncoding{"EXR", depth});
        ASSERT_TRUE(exr.error.isEmpty()) << exr.error.toStdString();
        const ExrRead read = ReadExr(exr.bytes, dir);
        ASSERT_EQ(read.width, 64);
        ASSERT_EQ(read.height, 48);
        EXPECT_EQ(read.type, depth == 32 ? Imf::FLOAT : Imf::HALF);
        for (std::size_t i = 0; i < linear.rgb.size(); ++i) {
            const float v = linear.rgb[i];
            if (depth == 32) {
                ASSERT_EQ(read.rgb[i], v) << i;
            } else {
                // Within two steps of a half from the value (11 significant bits).
                ASSERT_NEAR(read.rgb[i], v, std::ldexp(std::max(v, 1e-4f), -10)) << i;
            }
            ASSERT_EQ(PictureChannelByte(read.rgb[i]), bytes[i]) << i;
        }
    }
}

// Values just either side of every boundary between two bytes, and values out of range: in half
// floats each keeps its byte (the nearest half may fall across), and what is outside 0 .. 1 or
// not a number is clamped, in both precisions.
TEST(DeepPictureTest, OpenExrKeepsEveryBoundarysSideAndClampsWhatIsOutOfRange) {
    LinearPicture picture;
    for (int k = 0; k < 255; ++k) {
        const float boundary = static_cast<float>((k + 0.5) / 255.0);
        for (const float v :
             {std::nextafter(boundary, 0.0f), boundary, std::nextafter(boundary, 1.0f)}) {
            picture.rgb.push_back(v);
        }
    }
    const float strange[] = {-0.25f,
                             2.0f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             0.0f,
                             1.0f};
    picture.rgb.insert(picture.rgb.end(), std::begin(strange), std::end(strange));
    picture.width = static_cast<int>(picture.rgb.size() / 3);
    picture.height = 1;
    const QTemporaryDir dir;
    for (const ExrPrecision precision : {ExrPrecision::Half, ExrPrecision::Float}) {
        SCOPED_TRACE(precision == ExrPrecision::Half ? "half" : "float");
        const std::string bytes = EncodeExr(picture, precision);
        ASSERT_FALSE(bytes.empty());
        const ExrRead read =
            ReadExr(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), dir);
        ASSERT_EQ(read.rgb.size(), picture.rgb.size());
        for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
            EXPECT_EQ(PictureChannelByte(read.rgb[i]), PictureChannelByte(picture.rgb[i]))
                << i << ": " << picture.rgb[i];
            EXPECT_GE(read.rgb[i], 0.0f);
            EXPECT_LE(read.rgb[i], 1.0f);
        }
        const float* clamped = read.rgb.data() + read.rgb.size() - std::size(strange);
        EXPECT_EQ(clamped[0], 0.0f);
        EXPECT_EQ(clamped[1], 1.0f);
        EXPECT_EQ(clamped[2], 0.0f);
        EXPECT_EQ(clamped[3], 1.0f);
    }
    // A picture whose values do not fill it is refused, with a reason.
    picture.width += 1;
    std::string reason;
    EXPECT_TRUE(EncodeExr(picture, ExrPrecision::Half, &reason).empty());
    EXPECT_FALSE(reason.empty());
}
