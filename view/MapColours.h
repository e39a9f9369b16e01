#pragma once

#include <QColor>

// The colour that marks map `index` of the chaos game's order in the transformations table and
// on the canvas: distinct hues of middle lightness, which read on a white picture and on a black
// one, taken again from the first after the last.
QColor DefaultMapColour(int index);
