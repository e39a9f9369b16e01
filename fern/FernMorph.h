#pragma once

#include <optional>
#include <vector>

#include "FernFile.h"

// A morph from one figure to another: at t from 0 to 1 every number of the figure moves in a
// straight line, the maps' coefficients, their probabilities, the view's scale and pan, the
// map colours (channel by channel) and the tone mapping. Pure functions, no clock.
//
// The maps are matched by their place in the model: A1, A2, A3 with A1, A2, A3, the extra maps
// between A3 and the main map by their order, the main map with the main map. A map that only
// one figure has fades in or out through its probability, which goes to or comes from 0, its
// coefficients and colour staying those of the figure that has it. During the morph the figure
// has the maps of both; at t = 1 it is the target itself, bit for bit.
class FernMorph {
public:
    // Both figures as ReadIfs or CaptureFern give them: 4 to MAX_MAPS maps, a bound each. A view
    // on one side only is kept as it is.
    FernMorph(FernFigure from, FernFigure to);

    // The figure at t, clamped to [0, 1] (a NaN counts as 0).
    FernFigure At(double t) const;

    // The numbers of a figure, in a fixed order for the maps of both figures, so that changes
    // made by others during the morph (a knob, the wheel) can be added to the next frames as
    // offsets. A figure of `from`'s or `to`'s shape takes the other side's values in the places
    // it lacks (probability 0); nothing for a figure of another number of maps.
    std::optional<std::vector<double>> NumbersOf(const FernFigure& figure) const;
    // The figure at t with `offsets` (as NumbersOf orders them) added to its numbers: a
    // probability is at least 0, a colour channel within 0 to 255, the scale stays positive.
    // Empty offsets, or offsets all 0, give At(t).
    FernFigure At(double t, const std::vector<double>& offsets) const;

    const FernFigure& From() const { return from_; }
    const FernFigure& To() const { return to_; }
    // The number of maps during the morph: the larger of the two figures'.
    int MapCount() const { return count_; }

private:
    // Where the morph's map k is in each figure; -1 where that figure lacks it.
    int FromIndex(int k) const;
    int ToIndex(int k) const;
    std::vector<double> Numbers(double t) const;
    FernFigure FigureOf(const std::vector<double>& numbers) const;

    FernFigure from_;
    FernFigure to_;
    int count_ = 0;
    std::vector<double> fromNumbers_;
    std::vector<double> toNumbers_;
};
