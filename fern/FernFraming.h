#pragma once

#include <optional>

#include "FernFile.h"
#include "MapGeometry.h"

// Framing a figure in a picture: the box its attractor covers and the view that shows that box
// whole, centred, with a margin. Pure functions, no window.

// The margin "Ajuster à la fenêtre" leaves on each side, as a fraction of the picture's side.
constexpr double FRAME_MARGIN = 0.05;
// The chaos game's first steps, on their way from the start point to the figure, are left out
// of the figure's box unless they land on it.
constexpr int FRAME_SKIP = 20;

// The box, in fern units, of `count` points of the chaos game run on a copy of the figure's maps
// and bounds from (0, 0) and a generator at its first draw (the run a file opened draws),
// leaving out those of the first `skip` that land farther than 1% of the box's larger side from
// the box of the others: the steps still on their way to the figure. Each draw picks the first map
// whose bound it does not exceed, else the last, as the model does; a missing bound passes no draw.
// Points that are not finite are left out; nullopt when no point is left (no maps, or a figure that
// runs away). The box may be flat or a single point.
std::optional<FernBox> FigureBox(const FernFigure& figure, int count = POINT_COUNT,
                                 int skip = FRAME_SKIP);

// The view that shows `box` centred in a picture of width x height pixels with `margin` (a
// fraction of the side) on each side of the limiting dimension, for the screen mapping
// x = trunc(scale X) + FERN_ORIGIN_X + panX, y = FERN_ORIGIN_Y - trunc(scale Y) + panY. The box's
// pixels, from its first to its last, take at most (1 - 2 margin) of each side and are centred
// to within half a pixel. A flat box is fitted by its other side; a single point (or a box
// whose fit gives no positive finite scale) keeps `fallbackScale` and is centred. The scale is
// always positive and finite, the pan within the 32-bit range.
FernView FitView(const FernBox& box, int width, int height, double margin, double fallbackScale);

// The view that shows, in a picture of width x height pixels, the region that `view` shows in a
// picture of `window`'s size: the same centre, scaled by the smaller of the two ratios of the
// sides so that the whole region fits. The same size gives `view` itself. The scale stays
// positive and finite (a ratio that would make it otherwise keeps the view's scale), the pan
// within the 32-bit range.
FernView ViewInPicture(const FernView& view, const FernWindow& window, int width, int height);
