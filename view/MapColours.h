#pragma once

#include <QColor>

struct FernLook;

// The colour that marks map `index` of the chaos game's order in the transformations table and
// on the canvas: distinct hues of middle lightness, which read on a white picture and on a black
// one, taken again from the first after the last.
QColor DefaultMapColour(int index);

// The colour of map `index` in `look` (MapRgb): the one the table, the outlines on the canvas
// and the density picture all show.
QColor MapColour(const FernLook& look, int index);
