#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The fern as a file: the IFS text that iterated-function-system programs share. An entry is a
// name, "{", one row "a b c d e f p" per map and "}"; ";" starts a comment. A row sends (x, y)
// to (a x + b y + e, c x + d y + f) and is chosen with probability p.

// One affine map: (x, y) -> (a x + b y + e, c x + d y + f).
struct AffineMap {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double e = 0;
    double f = 0;

    friend bool operator==(const AffineMap&, const AffineMap&) = default;
};

// Pixels per fern unit and the pan offset in pixels.
struct FernView {
    double scale = 50.0;
    std::int32_t panX = 0;
    std::int32_t panY = 0;

    friend bool operator==(const FernView&, const FernView&) = default;
};

// What a file holds for the model: the maps in the model's order (A1 to A4), the model's
// cumulative bounds (its `thresholds` cells) and, when the file records it, the view.
struct FernFigure {
    std::array<AffineMap, 4> maps{};
    std::array<double, 4> bounds{};
    std::optional<FernView> view;
};

// True when the maps and bounds of both are the same bit for bit; the view is not compared.
bool SameMaps(const FernFigure& x, const FernFigure& y);

struct IfsReadResult {
    enum class Kind {
        Figure,   // the first entry was read into `figure`
        Empty,    // nothing but blanks: a document saved when documents stored nothing
        Foreign,  // some other kind of file; it holds no fern
        Invalid,  // an IFS text with a fault: `line` and `message` say where and what
    };
    Kind kind = Kind::Empty;
    FernFigure figure;
    int line = 0;         // 1-based
    std::string message;  // French, names the line
};

// Reads the first entry of an IFS text. One to four maps are accepted: the most probable (the
// last of equal ones) becomes A4, the others keep their order in A1, A2, A3, and the missing
// ones are zero maps with probability 0. The bounds are the running sums of the p's divided by
// their total, unless the entry's own comment lines record the exact bounds for these p's.
IfsReadResult ReadIfs(std::string_view text);

// Writes one entry named `name` (blanks and the format's own signs replaced): the four maps in
// the model's order, each number as the shortest text that reads back to the same double, then
// the view and, where the p's alone would not give back the bounds bit for bit, the exact
// bounds, both in comment lines that other programs skip.
std::string WriteIfs(const FernFigure& figure, std::string_view name);

// True when every number of the figure is one that ReadIfs takes back: finite maps and bounds,
// and a view, when there is one, of finite positive scale. WriteIfs is only for such figures.
bool CanBeWritten(const FernFigure& figure);

// The model's maps, bounds and view.
FernFigure CaptureFern();
// Puts the figure's maps and bounds into the model, and its view when it has one. The caller
// regenerates the table.
void ApplyFern(const FernFigure& figure);
