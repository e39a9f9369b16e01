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
    // How far a pixel reaches into its neighbours: a Gaussian of this deviation, in pixels, over
    // the cells around the pixel's centre; 0 for none (the mean of the pixel's own cells).
    double filterRadius = 0.4;
    // Density estimation: a cell of n hits is spread over a Gaussian of deviation
    // estimatorRadius / (n + 1)^estimatorCurve pixels, at least estimatorMinimum, so that sparse
    // cells blur and dense ones stay sharp. An estimatorRadius of 0 turns it off.
    double estimatorRadius = 0.0;
    double estimatorMinimum = 0.0;
    double estimatorCurve = 0.4;
    // Each cell's colour is finished (gamma, background, clipping) before the filter when set;
    // else the filter blends the cells' linear densities and each pixel is finished after.
    bool earlyClip = false;
    // How softly a density above full brightness approaches it: 0 clips at full brightness, so
    // dense regions turn flat; larger values keep their differences visible.
    double highlightPower = 0.3;
    // Cells a pixel on each side in exports and renders: 1 to 4, or 0 for the program's choice.
    int supersample = 0;

    friend bool operator==(const ToneSettings&, const ToneSettings&) = default;
};

// The quality a density picture refines to, in points per pixel, unless the user sets another.
constexpr double DEFAULT_TARGET_QUALITY = 1000.0;

// The ranges of the settings. The owner keeps every look inside them, the settings dialog offers
// no more, and a file's value outside its range is not read.
constexpr double MIN_BRIGHTNESS = 0.01;
constexpr double MAX_BRIGHTNESS = 100.0;
constexpr double MIN_GAMMA = 0.1;
constexpr double MAX_GAMMA = 10.0;
constexpr double MIN_VIBRANCY = 0.0;
constexpr double MAX_VIBRANCY = 1.0;
constexpr double MAX_FILTER_RADIUS = 4.0;
constexpr double MAX_ESTIMATOR_RADIUS = 20.0;
constexpr double MAX_ESTIMATOR_CURVE = 2.0;
constexpr double MAX_HIGHLIGHT_POWER = 10.0;
constexpr int MAX_LOOK_SUPERSAMPLE = 4;
constexpr double MIN_TARGET_QUALITY = 10.0;
constexpr double MAX_TARGET_QUALITY = 100000.0;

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

// The colours of maps 0 to count - 1, each the look's own or the default.
std::vector<std::uint32_t> MapColours(const FernLook& look, int count);

// The colours as a look keeps them: 0xRRGGBB, without the trailing ones that are their map's
// default, so that the same colours always make equal looks (none at all for the defaults).
std::vector<std::uint32_t> KeptColours(std::vector<std::uint32_t> colours);

// The colour a new map gets among `colours`: the first default colour that no map has yet, else
// the default of place `index`.
std::uint32_t FreshMapRgb(const std::vector<std::uint32_t>& colours, int index);

// Every number finite and inside its range.
bool LookInRange(const FernLook& look);

// The look with each finite number brought into its range (a NaN or an infinity stays, for the
// caller to refuse), its colours kept as KeptColours keeps them, at most `count` of them.
FernLook KeptLook(const FernLook& look, int count);
