#include "MapColours.h"

#include <array>

namespace {

// No yellow and no near-black or near-white: each shows against both backgrounds.
constexpr std::array<QRgb, 10> PALETTE = {
    0xFFE6194B,  // red
    0xFF4363D8,  // blue
    0xFFF58231,  // orange
    0xFFE09A00,  // amber (no green: the fern is green)
    0xFFB04CD0,  // purple
    0xFF1FA8A8,  // teal
    0xFFF032E6,  // magenta
    0xFFA66A2C,  // brown
    0xFF8C8C14,  // olive
    0xFF7A86F0,  // periwinkle
};

}  // namespace

QColor DefaultMapColour(int index) {
    const auto count = static_cast<int>(PALETTE.size());
    const int slot = ((index % count) + count) % count;
    return QColor::fromRgba(PALETTE[static_cast<std::size_t>(slot)]);
}
