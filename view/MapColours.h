#pragma once

#include <QColor>

// The colour map k (0-based, in the chaos game's order) is outlined in on the canvas: hues far
// apart from each other and from the fern's green, dark enough to show on white; they come round
// again after the twelfth.
QColor DefaultMapColour(int k);
