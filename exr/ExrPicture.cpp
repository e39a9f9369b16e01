#include "ExrPicture.h"
#include "DensityTone.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <half.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// An OpenEXR output stream into a string: the library seeks back to write the line offsets.
class MemoryStream final : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memoire") {}

    void write(const char c[], int n) override {
        const std::size_t end = position_ + static_cast<std::size_t>(n);
        if (end > bytes_.size()) {
            bytes_.resize(end);
        }
        std::memcpy(bytes_.data() + position_, c, static_cast<std::size_t>(n));
        position_ = end;
    }
    std::uint64_t tellp() override { return position_; }
    void seekp(std::uint64_t pos) override { position_ = static_cast<std::size_t>(pos); }

    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// The half nearest `value` whose byte is `value`'s: half floats have 11 significant bits, so
// the nearest one may fall across a rounding boundary of the bytes, and the next one towards
// `value` is then on its side (there are several halves in every byte's range).
Imath::half HalfOf(float value) {
    const int byte = PictureChannelByte(value);
    Imath::half h(value);
    for (int step = 0; step < 2 && PictureChannelByte(static_cast<float>(h)) != byte; ++step) {
        // Values are not negative: the next half up or down is one bit pattern away.
        const unsigned short bits = h.bits();
        h.setBits(static_cast<float>(h) < value ? static_cast<unsigned short>(bits + 1)
                                                : static_cast<unsigned short>(bits - 1));
    }
    return h;
}

}  // namespace

float PictureChannel(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

int PictureChannelByte(float value) {
    return static_cast<int>(std::floor(static_cast<double>(PictureChannel(value)) * 255.0 + 0.5));
}

std::string EncodeExr(const LinearPicture& picture, ExrPrecision precision, std::string* error) {
    const auto fail = [error](const char* reason) {
        if (error != nullptr) {
            *error = reason;
        }
        return std::string();
    };
    const std::size_t pixels = static_cast<std::size_t>(std::max(picture.width, 0)) *
                               static_cast<std::size_t>(std::max(picture.height, 0));
    if (pixels == 0 || picture.rgb.size() != 3 * pixels) {
        return fail("empty picture");
    }
    try {
        const bool half = precision == ExrPrecision::Half;
        // Three values a pixel, row by row, as the picture holds them.
        std::vector<Imath::half> halves;
        std::vector<float> floats;
        if (half) {
            halves.resize(picture.rgb.size());
            std::transform(picture.rgb.begin(), picture.rgb.end(), halves.begin(),
                           [](float v) { return HalfOf(PictureChannel(v)); });
        } else {
            floats.resize(picture.rgb.size());
            std::transform(picture.rgb.begin(), picture.rgb.end(), floats.begin(), PictureChannel);
        }
        const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
        char* const base =
            half ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(floats.data());
        const std::size_t size = half ? sizeof(Imath::half) : sizeof(float);
        Imf::Header header(picture.width, picture.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer frame;
        const char* const names[] = {"R", "G", "B"};
        for (std::size_t ch = 0; ch < 3; ++ch) {
            header.channels().insert(names[ch], Imf::Channel(type));
            frame.insert(names[ch], Imf::Slice(type, base + ch * size, 3 * size,
                                               3 * size * static_cast<std::size_t>(picture.width)));
        }
        MemoryStream stream;
        {
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(picture.height);
        }
        return stream.Take();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
