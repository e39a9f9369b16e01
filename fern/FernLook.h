#pragma once

#include <cstdint>
#include <vector>

// How a figure looks in a density picture: a colour for each map and the tone mapping. It goes
// with the figure (files, undo, presets); the points picture ignores it.

struct ToneSettings {
    std::uint32_t background = 0xFFFFFF;  // 0xRRGGBB
    double brightness = 1.0;
    double gamma = 2.2;
    double vibrancy = 1.0;  // 0 to 1

    friend bool operator==(const ToneSettings&, const ToneSettings&) = default;
};

// The quality a density picture refines to, in points per pixel, unless the user sets another.
constexpr double DEFAULT_TARGET_QUALITY = 1000.0;

struct FernLook {
    // 0xRRGGBB for the maps in the chaos game's order; a map past the end has its default.
    std::vector<std::uint32_t> colours;
    ToneSettings tone;
    double targetQuality = DEFAULT_TARGET_QUALITY;  // points per pixel

    friend bool operator==(const FernLook&, const FernLook&) = default;
};

// The default colour of map `index` of the chaos game's order, 0xRRGGBB: distinct hues of middle
// lightness, which read on a white picture and on a black one, taken again from the first after
// the last.
std::uint32_t DefaultMapRgb(int index);

// The colour of map `index`: the look's own, else the default.
std::uint32_t MapRgb(const FernLook& look, int index);
