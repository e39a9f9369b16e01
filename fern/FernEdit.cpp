/*
 * Edits a figure's maps, each returning a new figure, a refusal with a message, or nothing when
 * the edit does not apply; the given figure is only read. Most edits copy the maps, their
 * probabilities (or typed weights) and colours into MapRows, change the rows together, and rebuild
 * the bounds in WithRows, which refuses when the probabilities add up to nothing positive. The
 * last map is the main one: insertions land before it, moves up and down never reach it, and
 * MakeMainMap rotates a map into its place. The file also parses typed numbers with a comma or a
 * point and works out wheel steps for them.
 */
#include "FernEdit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "FernModel.h"

namespace {

// AddMap multiplies a copied map's linear part by this, and weighs the copy's translation against
// the figure's centre by it and by its complement.
constexpr double SHRINK = 0.5;
// How far a new map is moved aside, as a share of the figure's width.
constexpr double ASIDE = 0.25;
// The least probability a flat map gets by area, as a share of the largest one's.
constexpr double AREA_FLOOR = 0.01;
// The smallest wheel step before the fine division: values up to 0.1 in size step by it.
constexpr double LEAST_STEP = 0.001;
// FigureExtent iterates this many points and counts all but the first EXTENT_SKIPPED, so that the
// start at the origin does not widen the extent.
constexpr int EXTENT_POINTS = 2000;
constexpr int EXTENT_SKIPPED = 20;

// The refusal WithRows returns when the rows' probabilities or weights add up to nothing positive.
const char* const ALL_ZERO =
    "Toutes les probabilités seraient nulles : la figure ne pourrait plus être dessinée. "
    "Donnez une probabilité positive à au moins une transformation.";

bool ValidIndex(int index, int count) {
    return index >= 0 && index < count;
}

int Count(const FernFigure& figure) {
    return static_cast<int>(figure.maps.size());
}

// Weights count only when there is one per map; otherwise the probabilities come from the bounds.
bool HasWeights(const FernFigure& figure) {
    return !figure.weights.empty() && figure.weights.size() == figure.maps.size();
}

// The value at 12 significant digits: 100 * 0.07 gives 7 rather than 7.000000000000001.
double Rounded12(double value) {
    // Room enough for 12 significant digits with sign and exponent; if the conversion fails, the
    // value is returned unchanged.
    char buffer[40];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    double rounded = value;
    if (error == std::errc()) {
        std::from_chars(buffer, end, rounded);
    }
    return rounded;
}

// A map's row of an edit: the map, its weight and its colour, which move together. The weights
// are the figure's own when it has them (`weighted`), else its probabilities.
struct MapRows {
    std::vector<AffineMap> maps;
    std::vector<double> p;
    std::vector<std::uint32_t> colours;
    bool weighted = false;

    explicit MapRows(const FernFigure& figure)
        : maps(figure.maps),
          p(HasWeights(figure) ? figure.weights : MapProbabilities(figure)),
          colours(MapColours(figure.look, Count(figure))),
          weighted(HasWeights(figure)) {}

    // From here on the rows hold the weights the table shows, a weight being typed.
    void Weigh() {
        // Converts probabilities to percentages only once: 0.07 becomes 7, so a second call does
        // not multiply again.
        if (!weighted) {
            for (double& v : p) {
                v = Rounded12(100 * v);
            }
            weighted = true;
        }
    }

    void Insert(std::size_t at, const AffineMap& map, double probability) {
        // The new row's colour is chosen from the colours as they stand before the insertion.
        const std::uint32_t colour = FreshMapRgb(colours, static_cast<int>(at));
        const auto offset = static_cast<std::ptrdiff_t>(at);
        maps.insert(maps.begin() + offset, map);
        p.insert(p.begin() + offset, probability);
        colours.insert(colours.begin() + offset, colour);
    }

    void Erase(std::size_t at) {
        const auto offset = static_cast<std::ptrdiff_t>(at);
        maps.erase(maps.begin() + offset);
        p.erase(p.begin() + offset);
        colours.erase(colours.begin() + offset);
    }

    // Moves row `from` to place `to`, the others keeping their order.
    void Move(int from, int to) {
        // From 1 to 3 in A B C D gives A C D B; from 3 to 1 gives A D B C. All three lists turn
        // alike, so that the rows stay aligned.
        const auto rotate = [from, to](auto& list) {
            auto first = list.begin();
            if (from < to) {
                std::rotate(first + from, first + from + 1, first + to + 1);
            } else {
                std::rotate(first + to, first + from, first + from + 1);
            }
        };
        rotate(maps);
        rotate(p);
        rotate(colours);
    }
};

// The figure of `rows`, with bounds made from their probabilities, or the all-zero refusal. The
// view and the rest of the look stay the figure's.
EditResult WithRows(const FernFigure& figure, MapRows rows) {
    double total = 0;
    for (double v : rows.p) {
        total += v;
    }
    // The negated test refuses a NaN total as well as zero.
    if (!(total > 0)) {
        return {std::nullopt, ALL_ZERO};
    }
    FernFigure result;
    // The bounds come from p, whether p holds typed weights or probabilities.
    result.bounds = BoundsFromProbabilities(rows.p);
    // Weights are kept only for weighted rows; otherwise the figure has none, and MapWeight shows
    // 100 times its probabilities.
    if (rows.weighted) {
        result.weights = rows.p;
    }
    result.maps = std::move(rows.maps);
    result.view = figure.view;
    result.look = figure.look;
    result.look.colours = KeptColours(std::move(rows.colours));
    return {std::move(result), {}};
}

EditResult Moved(const FernFigure& figure, int from, int to) {
    MapRows rows(figure);
    rows.Move(from, to);
    return WithRows(figure, std::move(rows));
}

struct Extent {
    double centreX = 0;
    double centreY = 0;
    double width = 1;
};

// Where the figure lies, from a short chaos game of its own with a fixed sequence of draws, so
// that the same figure always gives the same extent.
Extent FigureExtent(const FernFigure& figure) {
    const std::vector<double>& bounds = figure.bounds;
    const std::size_t count = figure.maps.size();
    std::uint32_t state = 12345;
    double x = 0;
    double y = 0;
    double left = INFINITY;
    double right = -INFINITY;
    double bottom = INFINITY;
    double top = -INFINITY;
    for (int i = 0; i < EXTENT_POINTS; ++i) {
        // A linear congruential step; u keeps the top 24 bits of the state, in [0, 1).
        state = state * 1664525u + 1013904223u;
        const double u = (state >> 8) / 16777216.0;
        std::size_t k = 0;
        // The first map whose bound is at least u, else the last; a map without a bound is passed
        // over. With bounds 0.01, 0.86, 0.93 and u = 0.5, k is 1.
        while (k + 1 < count && !(k < bounds.size() && u <= bounds[k])) {
            ++k;
        }
        const AffineMap& m = figure.maps[k];
        const double nx = m.a * x + m.b * y + m.e;
        const double ny = m.c * x + m.d * y + m.f;
        x = nx;
        y = ny;
        if (i >= EXTENT_SKIPPED && std::isfinite(x) && std::isfinite(y)) {
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    Extent extent;
    // Only true when some point was counted; otherwise the extent stays centred on (0, 0) with
    // width 1.
    if (left <= right) {
        extent.centreX = (left + right) / 2;
        extent.centreY = (bottom + top) / 2;
        // A figure that is a line or a point still moves the copy by a visible amount.
        const double size = std::max(right - left, top - bottom);
        extent.width = size > 0 && std::isfinite(size) ? size : 1.0;
    }
    return extent;
}

}  // namespace

// Each probability is its bound less the highest bound before it, never below 0, and the last map
// closes at 1. Bounds 0.01, 0.86, 0.93 with four maps give 0.01, 0.85, 0.07, 0.07; a missing bound
// counts as 0.
std::vector<double> MapProbabilities(const FernFigure& figure) {
    const std::size_t count = figure.maps.size();
    std::vector<double> p(count);
    double below = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double bound =
            k + 1 == count ? 1.0 : (k < figure.bounds.size() ? figure.bounds[k] : 0.0);
        p[k] = std::max(0.0, bound - below);
        below = std::max(below, bound);
    }
    return p;
}

double Coefficient(const AffineMap& map, int column) {
    switch (column) {
        case COLUMN_A:
            return map.a;
        case COLUMN_B:
            return map.b;
        case COLUMN_C:
            return map.c;
        case COLUMN_D:
            return map.d;
        case COLUMN_E:
            return map.e;
        case COLUMN_F:
            return map.f;
        default:
            return 0;
    }
}

// At least one map to copy, and room under MAX_MAPS.
bool CanAddMap(int count) {
    return count >= 1 && count < MAX_MAPS;
}

bool CanDeleteMap(int index, int count) {
    return count > 1 && ValidIndex(index, count);
}

// The main map never moves, and no map is moved into its place.
bool CanMoveMapUp(int index, int count) {
    return index >= 1 && index < count - 1;
}

bool CanMoveMapDown(int index, int count) {
    return index >= 0 && index < count - 2;
}

bool CanMakeMain(int index, int count) {
    return index >= 0 && index < count - 1;
}

EditResult AddMap(const FernFigure& figure, int index) {
    const int count = Count(figure);
    // An index of -1 copies the main map.
    if (!CanAddMap(count) || index < -1 || index >= count) {
        return {};
    }
    const int model = index < 0 ? count - 1 : index;
    const AffineMap& from = figure.maps[static_cast<std::size_t>(model)];
    const Extent extent = FigureExtent(figure);
    // Halved about the figure's centre, then moved to the right.
    AffineMap copy = from;
    copy.a *= SHRINK;
    copy.b *= SHRINK;
    copy.c *= SHRINK;
    copy.d *= SHRINK;
    // With from.e = 0, a centre of (0, 5) and a width of 10, copy.e = 0 + 0 + 2.5 = 2.5 and copy.f
    // = 0.5 f + 2.5.
    copy.e = SHRINK * from.e + (1 - SHRINK) * extent.centreX + ASIDE * extent.width;
    copy.f = SHRINK * from.f + (1 - SHRINK) * extent.centreY;
    MapRows rows(figure);
    const double probability = rows.p[static_cast<std::size_t>(model)];
    // Inserted before the main map, with the model's probability or weight.
    rows.Insert(static_cast<std::size_t>(count - 1), copy, probability);
    return WithRows(figure, std::move(rows));
}

EditResult DuplicateMap(const FernFigure& figure, int index) {
    const int count = Count(figure);
    if (!CanAddMap(count) || !ValidIndex(index, count)) {
        return {};
    }
    MapRows rows(figure);
    // The copy goes just after its original, but before the main map when the original is the main
    // map, so that the main map stays last.
    const auto at = static_cast<std::size_t>(std::min(index + 1, count - 1));
    const AffineMap copy = rows.maps[static_cast<std::size_t>(index)];
    const double probability = rows.p[static_cast<std::size_t>(index)];
    rows.Insert(at, copy, probability);
    return WithRows(figure, std::move(rows));
}

EditResult DeleteMap(const FernFigure& figure, int index) {
    if (!CanDeleteMap(index, Count(figure))) {
        return {};
    }
    MapRows rows(figure);
    rows.Erase(static_cast<std::size_t>(index));
    return WithRows(figure, std::move(rows));
}

EditResult MoveMapUp(const FernFigure& figure, int index) {
    if (!CanMoveMapUp(index, Count(figure))) {
        return {};
    }
    return Moved(figure, index, index - 1);
}

EditResult MoveMapDown(const FernFigure& figure, int index) {
    if (!CanMoveMapDown(index, Count(figure))) {
        return {};
    }
    return Moved(figure, index, index + 1);
}

EditResult MakeMainMap(const FernFigure& figure, int index) {
    const int count = Count(figure);
    if (!CanMakeMain(index, count)) {
        return {};
    }
    return Moved(figure, index, count - 1);
}

EditResult AreaProbabilities(const FernFigure& figure) {
    if (figure.maps.empty()) {
        return {};
    }
    std::vector<double> p;
    double largest = 0;
    for (const AffineMap& m : figure.maps) {
        // The absolute determinant: how much the map scales area.
        const double area = std::abs(m.a * m.d - m.b * m.c);
        if (!std::isfinite(area)) {
            return {std::nullopt,
                    "L'aire d'une transformation est infinie : réduisez ses coefficients, puis "
                    "recommencez."};
        }
        p.push_back(area);
        largest = std::max(largest, area);
    }
    // Every map flat: each gets the same share.
    const double floor = largest > 0 ? AREA_FLOOR * largest : 1.0;
    // The areas are no weights anyone typed: the table shows the probabilities they give.
    MapRows rows(figure);
    // The figure keeps no weights after this edit.
    rows.weighted = false;
    for (std::size_t k = 0; k < p.size(); ++k) {
        rows.p[k] = std::max(p[k], floor);
    }
    return WithRows(figure, std::move(rows));
}

double MapWeight(const FernFigure& figure, int index) {
    if (!ValidIndex(index, Count(figure))) {
        return 0.0;
    }
    const auto at = static_cast<std::size_t>(index);
    return HasWeights(figure) ? figure.weights[at] : 100 * MapProbabilities(figure)[at];
}

EditResult SetMapValue(const FernFigure& figure, int index, int column, double value) {
    if (!ValidIndex(index, Count(figure)) || column < 0 || column >= MAP_COLUMNS) {
        return {};
    }
    if (!std::isfinite(value)) {
        return {std::nullopt,
                "Cette valeur n'est pas un nombre fini : tapez un nombre comme 0,5 ou -1,25."};
    }
    MapRows rows(figure);
    AffineMap& map = rows.maps[static_cast<std::size_t>(index)];
    double* const cells[] = {&map.a, &map.b, &map.c, &map.d, &map.e, &map.f};
    // A coefficient edit changes only the map; the bounds, weights and look stay the figure's.
    if (column != COLUMN_PROBABILITY) {
        *cells[column] = value;
        FernFigure result = figure;
        result.maps = std::move(rows.maps);
        return {std::move(result), {}};
    }
    if (value < 0) {
        return {std::nullopt,
                "Une probabilité ne peut pas être négative : tapez un pourcentage positif ou "
                "nul."};
    }
    // The typed value is a percentage weight, so the others become weights too: probabilities 0.85
    // and 0.15, with 50 typed for the second, give weights 85 and 50, a total of 135.
    rows.Weigh();
    rows.p[static_cast<std::size_t>(index)] = value;
    return WithRows(figure, std::move(rows));
}

std::optional<double> ParseUserNumber(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    std::string number(text);
    // A value with both separators, such as 1.000,5, is ambiguous and refused.
    if (number.find('.') != std::string::npos && number.find(',') != std::string::npos) {
        return std::nullopt;
    }
    std::replace(number.begin(), number.end(), ',', '.');
    // from_chars takes no leading '+', which people type.
    std::size_t start = 0;
    // A '+' before '-' is kept, so "+-3" fails to parse; a lone "+" fails too.
    if (number.size() > 1 && number[0] == '+' && number[1] != '-') {
        start = 1;
    }
    double value = 0;
    const char* first = number.data() + start;
    const char* last = number.data() + number.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // Refuses empty text, trailing characters, out-of-range values and the infinities and NaN that
    // from_chars accepts.
    if (first == last || error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double WheelStep(double value, bool fine) {
    const double magnitude = std::abs(value) / 100;
    double step = LEAST_STEP;
    if (std::isfinite(magnitude) && magnitude > LEAST_STEP) {
        // 1, 2 or 5 times a power of ten, the one nearest 1% on a log scale: 0.69 steps by
        // 0.005, 33 by 0.5, 100 by 1.
        const double power = std::pow(10.0, std::floor(std::log10(magnitude)));
        const double mantissa = magnitude / power;
        // The thresholds are the geometric midpoints between 1, 2, 5 and 10. For 250, the
        // magnitude is 2.5, the power 1 and the mantissa 2.5 < 3.16, so the step is 2.
        const double factor = mantissa < std::sqrt(2.0)    ? 1
                              : mantissa < std::sqrt(10.0) ? 2
                              : mantissa < std::sqrt(50.0) ? 5
                                                           : 10;
        step = std::max(LEAST_STEP, factor * power);
    }
    // The fine step is a tenth, which may fall below LEAST_STEP.
    return fine ? step / 10 : step;
}

double Stepped(double value, double step, int steps) {
    // A step below 1 divides by its inverse, a whole number: 82 / 100 gives the double nearest
    // 0.82, where 82 * 0.01 does not.
    const double perUnit = step < 1 ? std::round(1 / step) : 0.0;
    // The value is first snapped to a multiple of the step: Stepped(0.823, 0.01, 1) takes perUnit
    // 100 and count 82, and gives 83 / 100 = 0.83.
    const double count = perUnit > 0 ? std::round(value * perUnit) : std::round(value / step);
    const double result = perUnit > 0 ? (count + steps) / perUnit : (count + steps) * step;
    // An infinite or NaN result, as a zero step gives, leaves the value as it was.
    return std::isfinite(result) ? result : value;
}
