/*
 * Gives each map of a figure its colour and keeps a look's numbers inside their ranges.
 * DefaultMapRgb cycles through a fixed table of hues, and MapRgb and MapColours prefer the look's
 * own colour where it has one. KeptColours and KeptLook bring a look to the form it is stored in,
 * with colours masked to 0xRRGGBB and trailing defaults dropped, so that equal colours give equal
 * looks. LookInRange only checks the numbers, while KeptLook clamps the finite ones.
 */
#include "FernLook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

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
    // Wraps in both directions with ten entries: index 23 gives 3, and index -1 gives ((-1 % 10) +
    // 10) % 10 = 9, where a plain % would give -1.
    const int slot = ((index % count) + count) % count;
    return PALETTE[static_cast<std::size_t>(slot)];
}

std::uint32_t MapRgb(const FernLook& look, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < look.colours.size()) {
        // The mask drops any bits above 0xRRGGBB stored in the look, so only the colour itself is
        // returned; a negative or too-large index falls through to the default.
        return look.colours[static_cast<std::size_t>(index)] & 0xFFFFFFu;
    }
    return DefaultMapRgb(index);
}

std::vector<std::uint32_t> MapColours(const FernLook& look, int count) {
    std::vector<std::uint32_t> colours;
    for (int k = 0; k < count; ++k) {
        colours.push_back(MapRgb(look, k));
    }
    return colours;
}

std::vector<std::uint32_t> KeptColours(std::vector<std::uint32_t> colours) {
    for (std::uint32_t& colour : colours) {
        colour &= 0xFFFFFFu;
    }
    // Masking first lets a stored colour with stray high bits still match its default. Only the
    // tail is trimmed: with {D0, X, D2}, where Dk is DefaultMapRgb(k), the result is {D0, X},
    // because X stops the loop and D0 stays.
    while (!colours.empty() &&
           colours.back() == DefaultMapRgb(static_cast<int>(colours.size()) - 1)) {
        colours.pop_back();
    }
    return colours;
}

std::uint32_t FreshMapRgb(const std::vector<std::uint32_t>& colours, int index) {
    // Scans the table in its own order, so the first unused hue wins. When all ten are taken, the
    // fallback repeats the default of place `index`.
    for (int k = 0; k < static_cast<int>(PALETTE.size()); ++k) {
        const std::uint32_t colour = DefaultMapRgb(k);
        if (std::find(colours.begin(), colours.end(), colour) == colours.end()) {
            return colour;
        }
    }
    return DefaultMapRgb(index);
}

bool LookInRange(const FernLook& look) {
    // A NaN fails both comparisons and an infinity is beyond every finite bound, so both make the
    // look out of range.
    const auto within = [](double v, double low, double high) { return v >= low && v <= high; };
    const ToneSettings& tone = look.tone;
    return within(tone.brightness, MIN_BRIGHTNESS, MAX_BRIGHTNESS) &&
           within(tone.gamma, MIN_GAMMA, MAX_GAMMA) &&
           within(tone.vibrancy, MIN_VIBRANCY, MAX_VIBRANCY) &&
           within(look.targetQuality, MIN_TARGET_QUALITY, MAX_TARGET_QUALITY) &&
           within(tone.filterRadius, 0.0, MAX_FILTER_RADIUS) &&
           within(tone.estimatorRadius, 0.0, MAX_ESTIMATOR_RADIUS) &&
           within(tone.estimatorMinimum, 0.0, MAX_ESTIMATOR_RADIUS) &&
           within(tone.estimatorCurve, 0.0, MAX_ESTIMATOR_CURVE) &&
           within(tone.highlightPower, 0.0, MAX_HIGHLIGHT_POWER) && tone.supersample >= 0 &&
           tone.supersample <= MAX_LOOK_SUPERSAMPLE;
}

FernLook KeptLook(const FernLook& look, int count) {
    // A NaN or an infinity stays as it is: a figure with one is refused, not mended.
    const auto clamped = [](double v, double low, double high) {
        return std::isfinite(v) ? std::clamp(v, low, high) : v;
    };
    FernLook kept = look;
    kept.tone.background &= 0xFFFFFFu;
    kept.tone.brightness = clamped(look.tone.brightness, MIN_BRIGHTNESS, MAX_BRIGHTNESS);
    kept.tone.gamma = clamped(look.tone.gamma, MIN_GAMMA, MAX_GAMMA);
    kept.tone.vibrancy = clamped(look.tone.vibrancy, MIN_VIBRANCY, MAX_VIBRANCY);
    kept.targetQuality = clamped(look.targetQuality, MIN_TARGET_QUALITY, MAX_TARGET_QUALITY);
    kept.tone.filterRadius = clamped(look.tone.filterRadius, 0.0, MAX_FILTER_RADIUS);
    kept.tone.estimatorRadius = clamped(look.tone.estimatorRadius, 0.0, MAX_ESTIMATOR_RADIUS);
    kept.tone.estimatorMinimum = clamped(look.tone.estimatorMinimum, 0.0, MAX_ESTIMATOR_RADIUS);
    kept.tone.estimatorCurve = clamped(look.tone.estimatorCurve, 0.0, MAX_ESTIMATOR_CURVE);
    kept.tone.highlightPower = clamped(look.tone.highlightPower, 0.0, MAX_HIGHLIGHT_POWER);
    kept.tone.supersample = std::clamp(look.tone.supersample, 0, MAX_LOOK_SUPERSAMPLE);
    // A negative count keeps every colour. Trimming comes before KeptColours so that defaults left
    // at the new end are dropped too.
    if (count >= 0 && kept.colours.size() > static_cast<std::size_t>(count)) {
        kept.colours.resize(static_cast<std::size_t>(count));
    }
    kept.colours = KeptColours(std::move(kept.colours));
    return kept;
}
