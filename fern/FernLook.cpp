#include "FernLook.h"

#include <array>
#include <cstddef>

namespace {

// No yellow and no near-black or near-white: each shows against both backgrounds.
constexpr std::array<std::uint32_t, 10> PALETTE = {
    0xE6194B,  // red
    0x4363D8,  // blue
    0xF58231,  // orange
    0xE09A00,  // amber (no green: the points picture is green)
    0xB04CD0,  // purple
    0x1FA8A8,  // teal
    0xF032E6,  // magenta
    0xA66A2C,  // brown
    0x8C8C14,  // olive
    0x7A86F0,  // periwinkle
};

}  // namespace

std::uint32_t DefaultMapRgb(int index) {
    const auto count = static_cast<int>(PALETTE.size());
    const int slot = ((index % count) + count) % count;
    return PALETTE[static_cast<std::size_t>(slot)];
}

std::uint32_t MapRgb(const FernLook& look, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < look.colours.size()) {
        return look.colours[static_cast<std::size_t>(index)] & 0xFFFFFFu;
    }
    return DefaultMapRgb(index);
}
