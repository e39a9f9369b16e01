#include "FernFraming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The pan that puts pixels `low` .. `high` (before the pan) centred in [0, size - 1], clamped to
// the 32-bit range.
std::int32_t CentringPan(std::int64_t low, std::int64_t high, int size) {
    // 2 pan + low + high = size - 1, rounded toward the nearer integer.
    const double pan =
        (static_cast<double>(size) - 1.0 - static_cast<double>(low) - static_cast<double>(high)) /
        2.0;
    return ClampToInt32(std::llround(std::clamp(pan, -4e18, 4e18)));
}

}  // namespace

std::optional<FernBox> FigureBox(const FernFigure& figure, int count, int skip) {
    const std::size_t maps = figure.maps.size();
    if (maps == 0) {
        return std::nullopt;
    }
    const auto bound = [&figure](std::size_t k) {
        return k < figure.bounds.size() ? figure.bounds[k]
                                        : std::numeric_limits<double>::quiet_NaN();
    };
    FernRandom random;
    double x = 0;
    double y = 0;
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    double bottom = left;
    double top = -left;
    std::vector<std::pair<double, double>> first;
    for (int i = 0; i < count; ++i) {
        const double u = random.Next() / static_cast<double>(FernRandom::MAX);
        std::size_t k = 0;
        while (k + 1 < maps && !(u <= bound(k))) {
            ++k;
        }
        const AffineMap& map = figure.maps[k];
        // The same operations in the same order as a step through the model's matrices, so that
        // the box is that of the points the model draws.
        const double nx = ((0.0 + map.a * x) + map.b * y) + map.e;
        const double ny = ((0.0 + map.c * x) + map.d * y) + map.f;
        x = nx;
        y = ny;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        if (i < skip) {
            first.emplace_back(x, y);
            continue;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    if (!(left <= right)) {
        return std::nullopt;
    }
    // A first step that lands on the figure is part of it (the fern's stem starts at (0, 0),
    // which later points come near only by chance); one on its way from afar is not.
    const double near = 0.01 * std::max(right - left, top - bottom);
    FernBox box{left, bottom, right, top};
    for (const auto& [px, py] : first) {
        if (px >= left - near && px <= right + near && py >= bottom - near && py <= top + near) {
            box.left = std::min(box.left, px);
            box.right = std::max(box.right, px);
            box.bottom = std::min(box.bottom, py);
            box.top = std::max(box.top, py);
        }
    }
    return box;
}

FernView FitView(const FernBox& box, int width, int height, double margin, double fallbackScale) {
    const double fallback =
        std::isfinite(fallbackScale) && fallbackScale > 0 ? fallbackScale : 50.0;
    // A side within rounding of zero beside the box's coordinates is flat: a figure on a line
    // whose points wander by the last bits must not be blown up to that noise.
    const double magnitude = std::max(
        {std::fabs(box.left), std::fabs(box.right), std::fabs(box.bottom), std::fabs(box.top)});
    const auto extent = [magnitude](double low, double high) {
        const double side = high - low;
        return side > 1e-9 * magnitude ? side : 0.0;
    };
    const double boxWidth = extent(box.left, box.right);
    const double boxHeight = extent(box.bottom, box.top);
    // trunc moves each end of a side of length L by less than a pixel, so at scale s its first
    // and last pixels are less than s L + 1 apart and it takes fewer than s L + 2 pixels: a scale
    // of (room - 1) / L keeps it within the room.
    const auto scaleFor = [margin](double side, int pixels) {
        const double room = std::max(pixels * (1.0 - 2.0 * margin) - 1.0, 1.0);
        return side > 0 ? room / side : std::numeric_limits<double>::infinity();
    };
    double scale = std::min(scaleFor(boxWidth, width), scaleFor(boxHeight, height));
    if (!(std::isfinite(scale) && scale > 0)) {
        scale = fallback;
    }
    const auto pixel = [scale](double v) { return std::int64_t{TruncSaturated(scale * v)}; };
    FernView view;
    view.scale = scale;
    view.panX =
        CentringPan(pixel(box.left) + FERN_ORIGIN_X, pixel(box.right) + FERN_ORIGIN_X, width);
    view.panY =
        CentringPan(FERN_ORIGIN_Y - pixel(box.top), FERN_ORIGIN_Y - pixel(box.bottom), height);
    return view;
}

FernView ViewInPicture(const FernView& view, const FernWindow& window, int width, int height) {
    if ((window.width == width && window.height == height) || window.width <= 0 ||
        window.height <= 0 || width <= 0 || height <= 0) {
        return view;
    }
    const double ratio = std::min(static_cast<double>(width) / window.width,
                                  static_cast<double>(height) / window.height);
    double scale = view.scale * ratio;
    if (!(std::isfinite(scale) && scale > 0)) {
        scale = view.scale;
    }
    // The region's centre in fern units, then the pan that puts it at the new picture's centre.
    const double centreX = (window.width / 2.0 - FERN_ORIGIN_X - view.panX) / view.scale;
    const double centreY =
        (static_cast<double>(FERN_ORIGIN_Y) + view.panY - window.height / 2.0) / view.scale;
    const auto pan = [](double v) {
        return std::isnan(v) ? 0 : ClampToInt32(std::llround(std::clamp(v, -4e18, 4e18)));
    };
    FernView placed;
    placed.scale = scale;
    placed.panX = pan(width / 2.0 - FERN_ORIGIN_X - scale * centreX);
    placed.panY = pan(height / 2.0 - FERN_ORIGIN_Y + scale * centreY);
    return placed;
}
