#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include "FernFile.h"

class CSurface;

// The pictures of the view drawn without a window, for prints, exports and the command line.

// Draws the strokes of the table at the current pan offset; returns the part of a surface of
// `size` they cover.
QRect DrawTableStrokes(CSurface& surface, QSize size);

// Draws the picture as an erasing repaint of the view shows it (white, the table at the pan
// offset) into an image of the given size, without a window.
QImage RenderStartPicture(QSize size);
// The same fern drawn `factor` times as large into an image `factor` times the size, with
// `factor` squared times as many points, run on a copy of the model: the model, its table and
// its generator do not change.
QImage RenderEnlarged(QSize size, int factor);
// The view that shows in a picture of `size` the region the view of `viewSize` shows, centred and
// scaled to fit (ViewInPicture).
FernView RegionView(QSize viewSize, QSize size);
// That region drawn into an image of `size`, run on a copy of the model, with as many points per
// area of the figure as the view (up to 16 times the table's count); a null image when it does
// not fit in memory.
QImage RenderRegion(QSize viewSize, QSize size);
// The model's figure as `placed` shows it in an image of `size`, with as many points per area of
// the figure as the view (up to 16 times the table's count), run on a copy of the model; a null
// image when it does not fit in memory.
QImage RenderPlaced(const FernView& placed, QSize size);
