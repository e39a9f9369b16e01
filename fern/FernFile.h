#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FernLook.h"
#include "FernModel.h"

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

// The size in pixels of the picture a view was set in. With it, a view means the region of the
// figure that picture showed, which a picture of another size shows whole, centred
// (FernFraming's ViewInPicture); without it, a view means pixels of whatever picture shows it.
struct FernWindow {
    int width = 0;
    int height = 0;

    friend bool operator==(const FernWindow&, const FernWindow&) = default;
};

// The sides a window line may give: a picture larger than any screen or image is no window.
constexpr int MAX_WINDOW_SIDE = 1 << 16;

// What a file holds for the model: the maps in the chaos game's order (A1, A2, A3, the extra
// maps, A4: the main map last), the model's cumulative bounds (its `thresholds` cells, one per
// map) and, when the file records it, the view. A figure read has 1 to MAX_MAPS maps and as many
// bounds, a figure captured from the model 4 to MAX_MAPS; a default one has none.
struct FernFigure {
    std::vector<AffineMap> maps;
    std::vector<double> bounds;
    std::optional<FernView> view;
    // The map colours and the tone mapping of density pictures; the defaults when the file
    // records none.
    FernLook look;
    // The picture the view was set in, when known (see FernWindow).
    std::optional<FernWindow> window;
    // The weights of the maps as the user typed them (the table's p column), one per map, from
    // which the bounds were made: their running sums over their total. Empty when the bounds
    // are all there is, as for a file that records no weights; the table then shows the
    // probabilities in percent.
    std::vector<double> weights;
};

// True when both have as many maps, bounds and weights and they are the same bit for bit; the
// view is not compared.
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

// An IFS text of four maps takes a few hundred bytes; a larger file is of another kind and is
// not read into memory.
inline constexpr std::int64_t MAX_FERN_FILE = 1 << 20;

// Reads the first entry of an IFS text. One to MAX_MAPS maps are accepted: the most probable
// (the last of equal ones) becomes the main map, placed last; the others keep their order
// before it. The figure has the entry's maps only: ApplyFern fills the model up to four. The
// bounds are the running sums of the p's in that order divided by their total, unless the
// entry's own comment lines record the exact bounds for these p's. The weights are those of a
// "; vandrel-weights w1 w2 ..." line, one per row in the rows' order, when they give these
// bounds; none otherwise.
//
// The look comes from the entry's comment lines, each setting on a line of its own:
//     ; vandrel-colours RRGGBB RRGGBB ...   a colour per row, in the rows' order
//     ; vandrel-background RRGGBB
//     ; vandrel-brightness 1.5
//     ; vandrel-gamma 2.2
//     ; vandrel-vibrancy 1
//     ; vandrel-quality 1000
// The view, "; vandrel-view SCALE PANX PANY", is in pixels of the picture that shows it unless
// the entry also has "; vandrel-window WIDTH HEIGHT", the size of the picture it was set in
// (whole numbers from 1 to MAX_WINDOW_SIDE; a line out of range is passed over).
// They are comments, which no fault in them makes the file unreadable: a line that is not a tag
// and its value, a number that is not finite or lies outside its range (MIN_BRIGHTNESS to
// MAX_BRIGHTNESS and so on, in FernLook.h) is passed over and its setting keeps the default; a
// colour that is not six hexadecimal digits leaves its map the default colour, and colours past
// the last row are passed over. Of two lines with the same tag the last counts.
IfsReadResult ReadIfs(std::string_view text);

// Writes one entry named `name` (blanks and the format's own signs replaced): every map in the
// figure's order, each number as the shortest text that reads back to the same double, then
// the view and, with it, the figure's window when it has one, where the p's alone would not give
// back the bounds bit for bit the exact bounds, the weights when the figure has them (the p's are
// the probabilities, which sum to 1), and each setting of the look that is not the default (the
// colours when one map's is not), all in comment lines that other programs skip. A figure with
// the default look gives the text it gave before figures had a look.
std::string WriteIfs(const FernFigure& figure, std::string_view name);

// True when the figure is one that ReadIfs takes back: 1 to MAX_MAPS maps, one bound per map,
// finite maps and bounds, no weights or one finite, non-negative weight per map, a view, when there
// is one, of finite positive scale, and a look whose numbers are finite and in their ranges
// (LookInRange). WriteIfs is only for such figures.
bool CanBeWritten(const FernFigure& figure);

// The bounds that probabilities give, in the game's order: their running sums divided by their
// total. Reading a file, editing a probability and a knob on one all take them from here.
std::vector<double> BoundsFromProbabilities(const std::vector<double>& p);

// The name the program gives the map at `index` of the game's order in menus and messages: A1,
// A2 and so on; the main map is the last.
std::string MapLabel(int index);
