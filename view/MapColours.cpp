#include "MapColours.h"

#include <array>

QColor DefaultMapColour(int k) {
    static constexpr std::array<QRgb, 12> COLOURS = {
        0xFFD62728, 0xFF1F5FD6, 0xFFFF7F0E, 0xFF9467BD, 0xFF8C564B, 0xFFE377C2,
        0xFF17A5B8, 0xFF7F7F7F, 0xFF000080, 0xFFB8860B, 0xFF800000, 0xFF2F4F4F,
    };
    const int n = static_cast<int>(COLOURS.size());
    return QColor::fromRgb(COLOURS[static_cast<std::size_t>(((k % n) + n) % n)]);
}
