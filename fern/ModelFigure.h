#pragma once

#include "FernFile.h"

// The bridge between the process-wide model (FernModel) and a figure as files, presets and morphs
// hold it.

// The model's maps (FernMapCount() of them), bounds and view.
FernFigure CaptureFern();
// Puts the figure's maps and bounds into the model, and its view when it has one. The last map
// becomes A4; a figure of fewer than four maps gets zero maps of probability 0 before it, one of
// more gets the extra maps between A3 and A4. A missing bound counts as 0. A figure without maps
// leaves the model's maps as they are. The caller regenerates the table.
void ApplyFern(const FernFigure& figure);
