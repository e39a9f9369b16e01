#include "ViewPictures.h"

#include <QColor>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CSurface.h"
#include "DrawingResources.h"
#include "FernFraming.h"
#include "FernModel.h"

namespace {

// Entries this far outside any window are drawn nowhere; skipping them keeps the arithmetic
// of the stroke's end point clear of overflow.
constexpr std::int64_t FAR_AWAY = std::int64_t{1} << 30;

}  // namespace

QRect DrawTableStrokes(CSurface& surface, QSize size) {
    const CSurface::Run run(surface);
    std::int64_t left = INT64_MAX;
    std::int64_t top = INT64_MAX;
    std::int64_t right = INT64_MIN;
    std::int64_t bottom = INT64_MIN;
    for (int i = 0; i < POINT_COUNT; ++i) {
        const std::int64_t x = std::int64_t{FernModel::PointTable[i].x} + FernModel::panOffset.x;
        const std::int64_t y = std::int64_t{FernModel::PointTable[i].y} + FernModel::panOffset.y;
        if (x < -FAR_AWAY || x > FAR_AWAY || y < -FAR_AWAY || y > FAR_AWAY) {
            continue;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
        surface.MoveTo(static_cast<int>(x), static_cast<int>(y));
        surface.LineTo(static_cast<int>(x) + 2, static_cast<int>(y) + 2);
    }
    if (left > right) {
        return {};
    }
    const QRect canvas(QPoint(0, 0), size);
    const auto clampX = [&](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -1, size.width()));
    };
    const auto clampY = [&](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -1, size.height()));
    };
    return QRect(QPoint(clampX(left), clampY(top)), QPoint(clampX(right), clampY(bottom))) & canvas;
}

QImage RenderStartPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    CSurface surface(&image);
    surface.SelectPen(QPen(QColor::fromRgb(DrawingResources::palette[DrawingResources::FERN_PEN])));
    DrawTableStrokes(surface, size);
    return image;
}

namespace {

// The strokes of `count` points of the chaos game run on a copy of the model at `scale`, with the
// fern's origin at (originX, originY) and moved by (offsetX, offsetY), into a white picture.
QImage DrawDetached(QSize size, double scale, int count, std::int32_t originX, std::int32_t originY,
                    std::int64_t offsetX, std::int64_t offsetY) {
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return image;
    }
    image.fill(Qt::white);
    const std::vector<PixelPoint> table = GenerateDetached(scale, count, originX, originY);
    CSurface surface(&image);
    surface.SelectPen(QPen(QColor::fromRgb(DrawingResources::palette[DrawingResources::FERN_PEN])));
    const CSurface::Run run(surface);
    // The same strokes as the view's, at the given offset.
    for (const PixelPoint& entry : table) {
        const std::int64_t x = entry.x + offsetX;
        const std::int64_t y = entry.y + offsetY;
        if (x < -FAR_AWAY || x > FAR_AWAY || y < -FAR_AWAY || y > FAR_AWAY) {
            continue;
        }
        surface.MoveTo(static_cast<int>(x), static_cast<int>(y));
        surface.LineTo(static_cast<int>(x) + 2, static_cast<int>(y) + 2);
    }
    return image;
}

}  // namespace

QImage RenderEnlarged(QSize size, int factor) {
    return DrawDetached(size * factor, FernModel::scale * factor, POINT_COUNT * factor * factor,
                        FERN_ORIGIN_X * factor, FERN_ORIGIN_Y * factor,
                        std::int64_t{FernModel::panOffset.x} * factor,
                        std::int64_t{FernModel::panOffset.y} * factor);
}

FernView RegionView(QSize viewSize, QSize size) {
    const FernView view{FernModel::scale, FernModel::panOffset.x, FernModel::panOffset.y};
    return ViewInPicture(view, FernWindow{viewSize.width(), viewSize.height()}, size.width(),
                         size.height());
}

QImage RenderRegion(QSize viewSize, QSize size) {
    return RenderPlaced(RegionView(viewSize, size), size);
}

QImage RenderPlaced(const FernView& placed, QSize size) {
    // As many points per area of the figure as the view draws, up to what a picture four times
    // as large draws.
    const double ratio = placed.scale / FernModel::scale;
    const double share = std::isfinite(ratio) ? std::clamp(ratio * ratio, 1.0, 16.0) : 1.0;
    return DrawDetached(size, placed.scale, static_cast<int>(POINT_COUNT * share), FERN_ORIGIN_X,
                        FERN_ORIGIN_Y, placed.panX, placed.panY);
}
