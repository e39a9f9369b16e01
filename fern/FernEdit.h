#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FernFile.h"

// Edits of a whole figure, as the transformations table makes them: each takes a figure (maps in
// the chaos game's order, the main map last, one cumulative bound per map) and gives the new
// one, or says in French why it cannot. Maps keep their own weights (or, in a figure without
// weights, probabilities) and their colours through a reorder; a new map gets a colour that no
// other map has (FreshMapRgb). The bounds of the result are the running sums of the weights
// divided by their total, so the last bound is 1. The view and the rest of the look stay. Indices
// are places in the game's order.

// A new figure, or the reason the edit is refused (empty when there is nothing to say, as for a
// greyed command).
struct EditResult {
    std::optional<FernFigure> figure;
    std::string refusal;

    explicit operator bool() const { return figure.has_value(); }
};

// The columns of a map's row: its six coefficients, then its probability.
enum MapColumn { COLUMN_A, COLUMN_B, COLUMN_C, COLUMN_D, COLUMN_E, COLUMN_F, COLUMN_PROBABILITY };
constexpr int MAP_COLUMNS = 7;

// The probability of each map: the rise of its bound over the highest bound before it, and for
// the last map what is left up to 1; never negative.
std::vector<double> MapProbabilities(const FernFigure& figure);

// One coefficient of a map (COLUMN_A to COLUMN_F).
double Coefficient(const AffineMap& map, int column);

// Whether each command applies to the map at `index` of a figure of `count` maps.
bool CanAddMap(int count);
bool CanDeleteMap(int index, int count);
bool CanMoveMapUp(int index, int count);
bool CanMoveMapDown(int index, int count);
bool CanMakeMain(int index, int count);

// Edits that move, add or remove maps keep the weights of the others as they are.
//
// A copy of the map at `index` (the main map when index is -1) half its size, moved aside by a
// quarter of the figure's width so that it shows apart from its model, placed just before the
// main map with the probability of its model.
EditResult AddMap(const FernFigure& figure, int index);
// An exact copy of the map at `index`, with its probability, placed right after it (before the
// main map when it is the main map).
EditResult DuplicateMap(const FernFigure& figure, int index);
// Without the map at `index`; the last remaining map cannot go, nor one whose going leaves
// only maps of probability 0.
EditResult DeleteMap(const FernFigure& figure, int index);
// Swaps the map with the one before or after it, among the maps before the main map.
EditResult MoveMapUp(const FernFigure& figure, int index);
EditResult MoveMapDown(const FernFigure& figure, int index);
// The map at `index` goes last and becomes the main map; the others keep their order.
EditResult MakeMainMap(const FernFigure& figure, int index);
// Each map's probability proportional to the area factor |a d - b c| of its linear part, and at
// least 1% of the largest, so that a flat map still draws; equal probabilities when every map is
// flat.
EditResult AreaProbabilities(const FernFigure& figure);
// One value of a row: a coefficient, or the weight of the map (the p column). Typing a weight
// gives the figure weights: its own if it has them, else its probabilities in percent, the one
// typed kept as typed; the bounds are the weights' running sums over their total. A value that
// is not finite, a negative weight, or one that leaves every weight at 0 is refused.
EditResult SetMapValue(const FernFigure& figure, int index, int column, double value);
// The p column of a map: its weight when the figure has weights, else its probability in
// percent. 0 for an index that is no map's.
double MapWeight(const FernFigure& figure, int index);

// A number typed by the user: blanks around it, a decimal point or a French decimal comma, an
// exponent. None for anything else, and for a number that is not finite.
std::optional<double> ParseUserNumber(std::string_view text);
// The wheel's step for a value: about 1% of its magnitude, as 1, 2 or 5 times a power of ten,
// at least 0.001; a tenth of that when `fine`.
double WheelStep(double value, bool fine);
// `value` moved by `steps` steps of `step`, landing on a multiple of the step so that repeated
// steps give round numbers.
double Stepped(double value, double step, int steps);
