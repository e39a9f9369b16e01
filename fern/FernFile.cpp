/*
 * Reads and writes one figure as a plain-text entry: a name, a "{", one row of seven numbers (a b
 * c d e f p) per map, and a "}". Extra settings ride in ';' comments whose first word is a
 * "vandrel-…" tag. ReadIfs runs the checks in order: blank text, control bytes, line splitting,
 * the entry start, the name, the body rows and comments, then the p total. FigureOf then builds
 * the figure, putting the most probable row last and taking view, window, bounds, weights and look
 * from the comments. WriteIfs goes the other way, writing short p's and only the comment lines
 * that reading back needs; every refusal message is in French.
 */
#include "FernFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

namespace {

// A plane row has a b c d e f p; the 13-number count is known only so that a 3-D row can be
// refused with its own message.
constexpr int ROW_NUMBERS = 7;
constexpr int ROW_NUMBERS_3D = 13;
// A tag must be the exact first word of a comment; NumbersAfter then wants exactly the expected
// number of words after it, so one missing or extra word drops the whole line.
constexpr std::string_view VIEW_TAG = "vandrel-view";
constexpr std::string_view WINDOW_TAG = "vandrel-window";
constexpr std::string_view BOUNDS_TAG = "vandrel-bounds";
constexpr std::string_view WEIGHTS_TAG = "vandrel-weights";
constexpr std::string_view COLOURS_TAG = "vandrel-colours";
constexpr std::string_view BACKGROUND_TAG = "vandrel-background";
constexpr std::string_view BRIGHTNESS_TAG = "vandrel-brightness";
constexpr std::string_view GAMMA_TAG = "vandrel-gamma";
constexpr std::string_view VIBRANCY_TAG = "vandrel-vibrancy";
constexpr std::string_view QUALITY_TAG = "vandrel-quality";
constexpr std::string_view FILTER_TAG = "vandrel-filter";
constexpr std::string_view ESTIMATOR_TAG = "vandrel-estimator";
constexpr std::string_view ESTIMATOR_MINIMUM_TAG = "vandrel-estimator-minimum";
constexpr std::string_view ESTIMATOR_CURVE_TAG = "vandrel-estimator-curve";
constexpr std::string_view HIGHLIGHT_TAG = "vandrel-highlight";
constexpr std::string_view EARLY_CLIP_TAG = "vandrel-early-clip";
constexpr std::string_view SUPERSAMPLE_TAG = "vandrel-supersample";
// Colours are written and read as exactly six hexadecimal digits, with no prefix.
constexpr int RGB_DIGITS = 6;
// Recorded bounds are used only while they agree with the file's p's this closely: a p edited
// by hand makes the running sums move further, and then the p's win.
constexpr double BOUNDS_AGREEMENT = 1e-9;

// A map as it stands in the file, in file order and with its raw p, before FigureOf moves the most
// probable row last.
struct Row {
    AffineMap map;
    double p = 0;
};

struct Line {
    std::string_view content;  // before any ';'
    std::string_view comment;  // after the ';', empty without one
};

// '\n' is left out because SplitLines never leaves it inside a line; HasControlBytes admits it
// separately.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Runs of blanks give no empty words; for example "  1  2 " gives {"1", "2"}.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && !IsBlank(s[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(s.substr(start, i - start));
        }
    }
    return words;
}

// Lines end with LF, CRLF or a lone CR, whatever system wrote the file.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // The `<=` lets an empty remainder still make a line, so text with no line break gives one
    // line.
    while (start <= text.size()) {
        // When no break is left, find_first_of gives npos and min clamps it to the end of the
        // text.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view whole = text.substr(start, end - start);
        // With no ';', substr(0, npos) keeps the whole line as content.
        const std::size_t semicolon = whole.find(';');
        Line line;
        line.content = whole.substr(0, semicolon);
        if (semicolon != std::string_view::npos) {
            line.comment = Trim(whole.substr(semicolon + 1));
        }
        // A final line break ends the last line rather than starting an empty one.
        if (end == text.size() && whole.empty() && !lines.empty()) {
            break;
        }
        lines.push_back(line);
        if (end == text.size()) {
            break;
        }
        // A CRLF pair counts as one break, while "\r\r" counts as two, so a blank line between
        // them survives.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// A finite double written in full, with an optional leading '+'.
std::optional<double> ParseNumber(std::string_view word) {
    // from_chars rejects a leading '+', so it is dropped here; "+-1" keeps its '+' and fails, and
    // so does a lone "+".
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') {
        word.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end check refuses a partly numeric word such as "1.5x", and the isfinite check refuses
    // "inf" and "nan", which from_chars accepts.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Without a precision, to_chars writes the shortest text that reads back to the same double; 32
// bytes hold any such text, and "0" is written only if it fails.
std::string Shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The number at `digits` significant digits, as a double.
double Rounded(double value, int digits) {
    // Rounds by printing and reading back; for example 0.123456 at 2 digits prints "0.12" and
    // gives 0.12. If printing fails, the value is returned unchanged.
    char buffer[40];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    double rounded = value;
    if (error == std::errc()) {
        std::from_chars(buffer, end, rounded);
    }
    return rounded;
}

// Any C0 control byte other than LF and the blanks (tab, CR, FF, VT), or DEL, marks the text as
// not an entry; bytes of 0x80 and above pass, so UTF-8 names are read.
bool HasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\n' && !IsBlank(ch)) || c == 0x7F;
    });
}

// Case-insensitive, so "(3D)" and "(3d)" both match anywhere in the name.
bool SaysThreeD(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("(3d)") != std::string::npos;
}

std::string Quoted(std::string_view s) {
    return "« " + std::string(s) + " »";
}

// Adds a hint when the word parses once its commas become points; for example "0,5" is refused
// with a pointer to 0.5.
std::string NotANumber(std::string_view word) {
    std::string what = Quoted(word) + " n'est pas un nombre";
    std::string withPoint(word);
    std::replace(withPoint.begin(), withPoint.end(), ',', '.');
    if (withPoint != word && ParseNumber(withPoint)) {
        what += " : les nombres s'écrivent avec un point décimal (" + withPoint + ", pas " +
                std::string(word) + ")";
    }
    return what;
}

// A row of a map: seven numbers.
bool IsMapRow(std::string_view content) {
    // Used only by FindEntryStart, to tell an entry that lost its "{" from text of another kind.
    const std::vector<std::string_view> words = Words(content);
    return words.size() == ROW_NUMBERS &&
           std::all_of(words.begin(), words.end(),
                       [](std::string_view w) { return ParseNumber(w).has_value(); });
}

// The line number is 1-based, as callers pass index + 1.
IfsReadResult Invalid(int line, const std::string& what) {
    IfsReadResult result;
    result.kind = IfsReadResult::Kind::Invalid;
    result.line = line;
    result.message = "ligne " + std::to_string(line) + " : " + what;
    return result;
}

// Index of the largest p, the last of equal ones.
std::size_t MostProbable(const std::vector<Row>& rows) {
    // `>=` makes ties go to the later row; for p's 0.3 0.4 0.4 it gives index 2. Callers pass at
    // least one row, since index 0 is the start.
    std::size_t best = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].p >= rows[best].p) {
            best = k;
        }
    }
    return best;
}

std::optional<std::vector<double>> NumbersAfter(std::string_view comment, std::string_view tag,
                                                std::size_t count) {
    const std::vector<std::string_view> words = Words(comment);
    if (words.size() != count + 1 || words[0] != tag) {
        return std::nullopt;
    }
    std::vector<double> numbers(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::optional<double> value = ParseNumber(words[k + 1]);
        if (!value) {
            return std::nullopt;
        }
        numbers[k] = *value;
    }
    return numbers;
}

std::optional<FernView> ViewFromComment(std::string_view comment) {
    const auto numbers = NumbersAfter(comment, VIEW_TAG, 3);
    // `!(x > 0)` refuses zero and negative scales; ParseNumber has already refused NaN.
    if (!numbers || !((*numbers)[0] > 0)) {
        return std::nullopt;
    }
    FernView view;
    view.scale = (*numbers)[0];
    const auto inRange = [](double v) {
        // Only whole numbers within int32 are taken, so the casts below are defined.
        return v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX;
    };
    if (!inRange((*numbers)[1]) || !inRange((*numbers)[2])) {
        return std::nullopt;
    }
    view.panX = static_cast<std::int32_t>((*numbers)[1]);
    view.panY = static_cast<std::int32_t>((*numbers)[2]);
    return view;
}

std::optional<FernWindow> WindowFromComment(std::string_view comment) {
    const auto numbers = NumbersAfter(comment, WINDOW_TAG, 2);
    // Window sides must be whole numbers from 1 to MAX_WINDOW_SIDE; otherwise the line is ignored
    // and the figure keeps no window.
    const auto side = [](double v) { return v == std::trunc(v) && v >= 1 && v <= MAX_WINDOW_SIDE; };
    if (!numbers || !side((*numbers)[0]) || !side((*numbers)[1])) {
        return std::nullopt;
    }
    return FernWindow{static_cast<int>((*numbers)[0]), static_cast<int>((*numbers)[1])};
}

// Used when writing: a window held in memory may be out of range, and it is then left out of the
// file rather than written.
bool WindowInRange(const FernWindow& window) {
    return window.width >= 1 && window.width <= MAX_WINDOW_SIDE && window.height >= 1 &&
           window.height <= MAX_WINDOW_SIDE;
}

// Six hexadecimal digits, 0xRRGGBB.
std::optional<std::uint32_t> ParseRgb(std::string_view word) {
    std::uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), rgb, 16);
    // The length check requires six digits, so a shorter or longer hex word is refused even though
    // from_chars would parse it. Lower-case digits are also read.
    if (word.size() != RGB_DIGITS || error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return rgb;
}

std::string RgbText(std::uint32_t rgb) {
    // Writes upper-case digits from the low 24 bits, last digit first; for example 0x1A2B3C gives
    // "1A2B3C", and any higher bits are dropped.
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text(RGB_DIGITS, '0');
    for (int k = RGB_DIGITS - 1; k >= 0; --k) {
        text[static_cast<std::size_t>(k)] = DIGITS[rgb & 0xFu];
        rgb >>= 4;
    }
    return text;
}

// The one setting after `tag`, when it lies in [low, high].
std::optional<double> SettingFromComment(std::string_view comment, std::string_view tag, double low,
                                         double high) {
    const auto numbers = NumbersAfter(comment, tag, 1);
    // The negated test also refuses NaN; a value outside [low, high] drops the line, so the
    // setting keeps its default.
    if (!numbers || !((*numbers)[0] >= low && (*numbers)[0] <= high)) {
        return std::nullopt;
    }
    return (*numbers)[0];
}

// The look lines of an entry: each setting on a line of its own, so that a faulty one loses only
// itself; a colour that is not six hexadecimal digits leaves its map the default one.
// `placeOfRow` gives the place in the game's order of each row of the file.
FernLook LookFromComments(const std::vector<std::string_view>& comments,
                          const std::vector<std::size_t>& placeOfRow, std::size_t count) {
    // `colours` starts as what MapColours gives for the default look, and is only stored in the
    // look if a colours line appears.
    FernLook look;
    std::vector<std::uint32_t> colours = MapColours(look, static_cast<int>(count));
    bool coloured = false;
    for (std::string_view comment : comments) {
        const std::vector<std::string_view> words = Words(comment);
        if (words.empty()) {
            continue;
        }
        // The words after the tag follow the file's row order; placeOfRow carries each one to the
        // map's place in the game's order. A later colours line starts again from the defaults, so
        // the last one wins.
        if (words[0] == COLOURS_TAG) {
            coloured = true;
            colours = MapColours(look, static_cast<int>(count));
            // Words beyond the row count are ignored, and a word that is not a colour leaves that
            // map at its default.
            for (std::size_t row = 0; row + 1 < words.size() && row < placeOfRow.size(); ++row) {
                if (const auto rgb = ParseRgb(words[row + 1])) {
                    colours[placeOfRow[row]] = *rgb;
                }
            }
        } else if (words[0] == BACKGROUND_TAG) {
            // The background line takes exactly one colour word; anything else leaves the default.
            if (words.size() == 2) {
                if (const auto rgb = ParseRgb(words[1])) {
                    look.tone.background = *rgb;
                }
            }
        } else if (const auto v = SettingFromComment(comment, BRIGHTNESS_TAG, MIN_BRIGHTNESS,
                                                     MAX_BRIGHTNESS)) {
            look.tone.brightness = *v;
        } else if (const auto v = SettingFromComment(comment, GAMMA_TAG, MIN_GAMMA, MAX_GAMMA)) {
            look.tone.gamma = *v;
        } else if (const auto v =
                       SettingFromComment(comment, VIBRANCY_TAG, MIN_VIBRANCY, MAX_VIBRANCY)) {
            look.tone.vibrancy = *v;
        } else if (const auto v = SettingFromComment(comment, QUALITY_TAG, MIN_TARGET_QUALITY,
                                                     MAX_TARGET_QUALITY)) {
            look.targetQuality = *v;
        } else if (const auto v = SettingFromComment(comment, FILTER_TAG, 0.0, MAX_FILTER_RADIUS)) {
            look.tone.filterRadius = *v;
        } else if (const auto v =
                       SettingFromComment(comment, ESTIMATOR_TAG, 0.0, MAX_ESTIMATOR_RADIUS)) {
            look.tone.estimatorRadius = *v;
        } else if (const auto v = SettingFromComment(comment, ESTIMATOR_MINIMUM_TAG, 0.0,
                                                     MAX_ESTIMATOR_RADIUS)) {
            look.tone.estimatorMinimum = *v;
        } else if (const auto v =
                       SettingFromComment(comment, ESTIMATOR_CURVE_TAG, 0.0, MAX_ESTIMATOR_CURVE)) {
            look.tone.estimatorCurve = *v;
        } else if (const auto v =
                       SettingFromComment(comment, HIGHLIGHT_TAG, 0.0, MAX_HIGHLIGHT_POWER)) {
            look.tone.highlightPower = *v;
        } else if (const auto v = SettingFromComment(comment, EARLY_CLIP_TAG, 0.0, 1.0)) {
            // 0 or 1; anything between is not a switch and is not read.
            if (*v == 0.0 || *v == 1.0) {
                look.tone.earlyClip = *v == 1.0;
            }
        } else if (const auto v =
                       SettingFromComment(comment, SUPERSAMPLE_TAG, 0.0, MAX_LOOK_SUPERSAMPLE)) {
            // Only whole numbers are taken for supersampling; a fractional value is dropped.
            if (*v == std::floor(*v)) {
                look.tone.supersample = static_cast<int>(*v);
            }
        }
    }
    if (coloured) {
        // The colours are passed through KeptColours only when some colours line was read;
        // otherwise the look's colours stay as constructed.
        look.colours = KeptColours(std::move(colours));
    }
    return look;
}

// Writes only what differs from the defaults, so reading the file back restores the omitted
// settings as defaults.
void AppendLook(std::string& out, const FernLook& look, std::size_t count) {
    const std::vector<std::uint32_t> colours = MapColours(look, static_cast<int>(count));
    // The colours line is written only when KeptColours of them is not empty.
    if (!KeptColours(colours).empty()) {
        out += "  ; " + std::string(COLOURS_TAG);
        for (std::uint32_t rgb : colours) {
            out += ' ' + RgbText(rgb);
        }
        out += '\n';
    }
    const ToneSettings defaults;
    const ToneSettings& tone = look.tone;
    // Only the low 24 bits are compared, since those are all that is written.
    if ((tone.background & 0xFFFFFFu) != defaults.background) {
        out += "  ; " + std::string(BACKGROUND_TAG) + ' ' + RgbText(tone.background & 0xFFFFFFu) +
               '\n';
    }
    const std::pair<std::string_view, std::pair<double, double>> settings[] = {
        {BRIGHTNESS_TAG, {tone.brightness, defaults.brightness}},
        {GAMMA_TAG, {tone.gamma, defaults.gamma}},
        {VIBRANCY_TAG, {tone.vibrancy, defaults.vibrancy}},
        {QUALITY_TAG, {look.targetQuality, DEFAULT_TARGET_QUALITY}},
        {FILTER_TAG, {tone.filterRadius, defaults.filterRadius}},
        {ESTIMATOR_TAG, {tone.estimatorRadius, defaults.estimatorRadius}},
        {ESTIMATOR_MINIMUM_TAG, {tone.estimatorMinimum, defaults.estimatorMinimum}},
        {ESTIMATOR_CURVE_TAG, {tone.estimatorCurve, defaults.estimatorCurve}},
        {HIGHLIGHT_TAG, {tone.highlightPower, defaults.highlightPower}},
        {EARLY_CLIP_TAG, {tone.earlyClip ? 1.0 : 0.0, defaults.earlyClip ? 1.0 : 0.0}},
        {SUPERSAMPLE_TAG,
         {static_cast<double>(tone.supersample), static_cast<double>(defaults.supersample)}},
    };
    // The comparison is bit for bit, so -0.0 differs from the default 0.0 and is written.
    for (const auto& [tag, values] : settings) {
        if (std::bit_cast<std::uint64_t>(values.first) !=
            std::bit_cast<std::uint64_t>(values.second)) {
            out += "  ; " + std::string(tag) + ' ' + Shortest(values.first) + '\n';
        }
    }
}

// The weights of a "vandrel-weights" line, from the rows' order to the game's, when they are
// usable and give `bounds` (all but the last, which is not read) within BOUNDS_AGREEMENT: a p
// edited by hand makes them disagree, and then the p's win.
std::optional<std::vector<double>> WeightsFromComment(std::string_view comment,
                                                      const std::vector<std::size_t>& placeOfRow,
                                                      const std::vector<double>& bounds) {
    // One weight is expected per row of the file, and their count is placeOfRow's size.
    const auto recorded = NumbersAfter(comment, WEIGHTS_TAG, placeOfRow.size());
    if (!recorded) {
        return std::nullopt;
    }
    std::vector<double> weights(recorded->size());
    double total = 0;
    for (std::size_t row = 0; row < recorded->size(); ++row) {
        const double w = (*recorded)[row];
        if (!std::isfinite(w) || w < 0) {
            return std::nullopt;
        }
        // Weights are moved from row order to the game's order, the same way the colours are.
        weights[placeOfRow[row]] = w;
        total += w;
    }
    if (!(total > 0) || !std::isfinite(total)) {
        return std::nullopt;
    }
    const std::vector<double> made = BoundsFromProbabilities(weights);
    // The last bound is skipped because the running sums always end at 1, while a recorded last
    // bound may not.
    for (std::size_t k = 0; k + 1 < made.size(); ++k) {
        if (!(std::abs(made[k] - bounds[k]) <= BOUNDS_AGREEMENT)) {
            return std::nullopt;
        }
    }
    return weights;
}

// Builds the figure: the most probable row goes last as the main map, and the other rows keep
// their file order. For example, p's of 0.5 0.2 0.3 put row 0 last, give p's 0.2 0.3 0.5 and
// bounds 0.2 0.5 1.
FernFigure FigureOf(const std::vector<Row>& rows, const std::vector<std::string_view>& comments) {
    const std::size_t count = rows.size();
    FernFigure figure;
    figure.maps.resize(count);
    std::vector<double> p(count);
    const std::size_t main = MostProbable(rows);
    // Every entry starts at the last slot, so the main row's place is already right; the loop
    // overwrites the others.
    std::vector<std::size_t> placeOfRow(rows.size(), count - 1);
    std::size_t slot = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k != main) {
            figure.maps[slot] = rows[k].map;
            p[slot] = rows[k].p;
            placeOfRow[k] = slot;
            ++slot;
        }
    }
    figure.maps[count - 1] = rows[main].map;
    p[count - 1] = rows[main].p;
    figure.bounds = BoundsFromProbabilities(p);
    figure.look = LookFromComments(comments, placeOfRow, count);
    for (std::string_view comment : comments) {
        if (const auto view = ViewFromComment(comment)) {
            figure.view = view;
        }
        if (const auto window = WindowFromComment(comment)) {
            figure.window = window;
        }
        // Recorded bounds replace the computed ones only if all but the last agree within
        // BOUNDS_AGREEMENT; the last recorded bound is then kept exactly as written.
        if (const auto recorded = NumbersAfter(comment, BOUNDS_TAG, count)) {
            bool agrees = true;
            for (std::size_t k = 0; k + 1 < recorded->size(); ++k) {
                agrees = agrees && std::abs((*recorded)[k] - figure.bounds[k]) <= BOUNDS_AGREEMENT;
            }
            if (agrees) {
                figure.bounds = *recorded;
            }
        }
    }
    // This runs as a second pass after the bounds are settled, because weights are checked against
    // the final bounds.
    for (std::string_view comment : comments) {
        if (auto weights = WeightsFromComment(comment, placeOfRow, figure.bounds)) {
            figure.weights = std::move(*weights);
        }
    }
    return figure;
}

// Replaces each character that would break reading (blanks, braces, ';', brackets, control bytes)
// with '_'; an empty name becomes "fougere".
std::string EntryName(std::string_view name) {
    std::string clean;
    for (char c : name) {
        const bool special = IsBlank(c) || c == '\n' || c == '{' || c == '}' || c == ';' ||
                             c == '(' || c == ')' || static_cast<unsigned char>(c) < 0x20;
        clean += special ? '_' : c;
    }
    return clean.empty() ? std::string("fougere") : clean;
}

// The p's to write: the shortest decimals whose running sums give back the model's consulted
// bounds (all but the last) and keep the last map the most probable, else the exact
// differences.
std::vector<double> ProbabilitiesFor(const std::vector<double>& bounds) {
    const std::size_t count = bounds.size();
    if (count == 0) {
        return {};
    }
    const std::size_t last = count - 1;
    std::vector<double> exact(count);
    double below = 0;
    for (std::size_t k = 0; k < last; ++k) {
        // `below` is the highest bound so far, so a bound lower than an earlier one gives p 0
        // instead of a negative one. For example, bounds 0.25 0.5 1 give 0.25 0.25 0.5.
        exact[k] = std::max(0.0, bounds[k] - below);
        below = std::max(below, bounds[k]);
    }
    exact[last] = std::max(0.0, 1.0 - below);
    // A candidate fits when the last p is positive, no other p exceeds it (ties allowed, since
    // MostProbable keeps the last of equal ones as the main map), and its running sums give back
    // every bound but the last, bit for bit.
    const auto fits = [&bounds, last](const std::vector<double>& p) {
        if (!(p[last] > 0) ||
            std::any_of(p.begin(), p.end() - 1, [&p, last](double v) { return v > p[last]; })) {
            return false;
        }
        const std::vector<double> read = BoundsFromProbabilities(p);
        return std::equal(read.begin(), read.end() - 1, bounds.begin());
    };
    // Tries 1 to 17 significant digits, the shortest first. For bounds 0.25 0.5 1, one digit gives
    // 0.2 0.2 0.5, whose sums miss; two digits give 0.25 0.25 0.5, which fit. If none fits, the
    // exact differences are written.
    for (int digits = 1; digits <= 17; ++digits) {
        std::vector<double> p(count);
        for (std::size_t k = 0; k < p.size(); ++k) {
            p[k] = Rounded(exact[k], digits);
        }
        if (fits(p)) {
            return p;
        }
    }
    return exact;
}

void AppendNumbers(std::string& out, std::initializer_list<double> numbers) {
    bool first = true;
    for (double v : numbers) {
        if (!first) {
            out += ' ';
        }
        out += Shortest(v);
        first = false;
    }
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y) {
    // The four-iterator std::equal also requires equal sizes.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](double u, double v) {
        return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
    });
}

IfsReadResult Foreign() {
    IfsReadResult result;
    result.kind = IfsReadResult::Kind::Foreign;
    return result;
}

// The start of an entry: its name, the line of the name (0-based), the line of its "{" and the
// text after the "{" on that line.
struct EntryStart {
    std::string_view name;
    std::size_t nameLine = 0;
    std::size_t braceLine = 0;
    std::string_view rest;

    int EntryLine() const { return static_cast<int>(nameLine) + 1; }
};

// The entry's name: the first words of the file, then "{" on the same line or the next. What
// ReadIfs gives instead when the text has no such start.
std::variant<EntryStart, IfsReadResult> FindEntryStart(const std::vector<Line>& lines) {
    std::size_t index = 0;
    // Lines that are blank or hold only a comment are skipped before the name.
    while (index < lines.size() && Trim(lines[index].content).empty()) {
        ++index;
    }
    if (index == lines.size()) {
        return Foreign();  // comments only
    }
    EntryStart start;
    start.name = Trim(lines[index].content);
    start.nameLine = index;
    // A "{" on the name line splits it: the name is what comes before, and the rest may already
    // hold rows or the closing "}".
    if (const std::size_t brace = start.name.find('{'); brace != std::string_view::npos) {
        start.rest = start.name.substr(brace + 1);
        start.name = Trim(start.name.substr(0, brace));
        start.braceLine = index;
        return start;
    }
    ++index;
    while (index < lines.size() && Trim(lines[index].content).empty()) {
        ++index;
    }
    if (index == lines.size()) {
        return Foreign();
    }
    // The trimmed line is known not to be empty here, so front() is valid.
    if (Trim(lines[index].content).front() != '{') {
        // A name of one word followed by the rows of a map is an entry that lost its brace.
        if (Words(start.name).size() == 1 && IsMapRow(lines[index].content)) {
            return Invalid(static_cast<int>(index) + 1,
                           "« { » manque avant les applications de l'entrée " + Quoted(start.name) +
                               " ; ajoutez-le après son nom");
        }
        return Foreign();
    }
    start.rest = Trim(lines[index].content).substr(1);
    start.braceLine = index;
    return start;
}

// A name is one word, maybe followed by a tag in brackets such as "(3D)"; a line of several
// words before a brace is text or code of another kind. A figure in 3-D is refused by name.
std::optional<IfsReadResult> CheckEntryName(const EntryStart& entry) {
    const std::string_view name = entry.name;
    const std::vector<std::string_view> nameWords = Words(name);
    // Two words are allowed only when the second starts with '('; a "}" in the name, or any other
    // set of several words, makes the text foreign rather than faulty.
    const bool tagged = nameWords.size() == 2 && nameWords[1].front() == '(';
    if (name.empty() || name.find('}') != std::string_view::npos ||
        (nameWords.size() > 1 && !tagged)) {
        return Foreign();
    }
    if (SaysThreeD(name)) {
        return Invalid(entry.EntryLine(), "l'entrée " + Quoted(name) +
                                              " décrit une figure en 3-D (13 nombres par ligne) ; "
                                              "vandrel ne lit que les figures planes, à 7 nombres "
                                              "par ligne");
    }
    return std::nullopt;
}

// Adds the row that `words` (not empty) give to `rows`, or says what is wrong with it.
std::optional<IfsReadResult> ReadRow(const std::vector<std::string_view>& words, int lineNumber,
                                     std::vector<Row>& rows) {
    // Every word is parsed before the count is checked, so a word that is not a number is reported
    // first; only the first seven are kept.
    std::array<double, ROW_NUMBERS> numbers{};
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::optional<double> value = ParseNumber(words[k]);
        if (!value) {
            return Invalid(lineNumber, NotANumber(words[k]));
        }
        if (k < numbers.size()) {
            numbers[k] = *value;
        }
    }
    if (words.size() != ROW_NUMBERS) {
        std::string what = std::to_string(words.size()) + " nombres au lieu de 7 (a b c d e f p)";
        if (words.size() == ROW_NUMBERS_3D) {
            what +=
                " : une ligne de 13 nombres décrit une figure en 3-D, que vandrel "
                "ne lit pas";
        }
        return Invalid(lineNumber, what);
    }
    // The limit is checked before the row is added, so only the row after MAX_MAPS rows is
    // refused.
    if (rows.size() == MAX_MAPS) {
        const std::string most = std::to_string(MAX_MAPS);
        return Invalid(lineNumber,
                       "plus de " + most + " applications ; vandrel en lit " + most + " au plus");
    }
    // A negative p is refused, while 0 is accepted; CheckProbabilities later refuses an all-zero
    // total.
    if (numbers[6] < 0) {
        return Invalid(lineNumber, "la probabilité " + Shortest(numbers[6]) + " est négative");
    }
    rows.push_back(
        {{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]}, numbers[6]});
    return std::nullopt;
}

// The entry's rows and comment lines, from the text after its "{" to the "}" that closes it.
std::optional<IfsReadResult> ReadEntryBody(const std::vector<Line>& lines, const EntryStart& entry,
                                           std::vector<Row>& rows,
                                           std::vector<std::string_view>& comments) {
    bool closed = false;
    // The text after "{" counts as part of the line that holds it.
    std::size_t current = entry.braceLine;
    std::string_view content = entry.rest;
    for (;;) {
        const int lineNumber = static_cast<int>(current) + 1;
        // The comment is kept before the "}" test, so a comment on the closing line is still read.
        if (!lines[current].comment.empty()) {
            comments.push_back(lines[current].comment);
        }
        // Only the text before the first "}" is read, and everything after it, on that line and
        // below, is ignored.
        const std::size_t brace = content.find('}');
        const std::vector<std::string_view> words = Words(content.substr(0, brace));
        if (!words.empty()) {
            if (auto fault = ReadRow(words, lineNumber, rows)) {
                return fault;
            }
        }
        if (brace != std::string_view::npos) {
            closed = true;
            break;
        }
        if (++current == lines.size()) {
            break;
        }
        content = lines[current].content;
    }
    if (!closed) {
        // An unclosed entry is reported at the file's last line, with the line where it opened.
        return Invalid(static_cast<int>(lines.size()),
                       "« } » manque : l'entrée " + Quoted(entry.name) + " ouverte ligne " +
                           std::to_string(entry.EntryLine()) + " n'est pas fermée");
    }
    if (rows.empty()) {
        return Invalid(entry.EntryLine(),
                       "l'entrée " + Quoted(entry.name) + " ne contient aucune application");
    }
    return std::nullopt;
}

// The p's must add up to a positive, finite total.
std::optional<IfsReadResult> CheckProbabilities(const std::vector<Row>& rows,
                                                const EntryStart& entry) {
    double total = 0;
    for (const Row& row : rows) {
        total += row.p;
    }
    // Since every p is at least 0, a total of 0 means all p's are 0; a total that overflows to
    // infinity is reported as too large.
    if (!(total > 0) || !std::isfinite(total)) {
        return Invalid(entry.EntryLine(), "la somme des probabilités de l'entrée " +
                                              Quoted(entry.name) +
                                              (total > 0 ? " est trop grande" : " est nulle"));
    }
    return std::nullopt;
}

}  // namespace

// Compares coefficients, bounds and weights bit for bit; look, view and window play no part.
bool SameMaps(const FernFigure& x, const FernFigure& y) {
    const auto bits = [](const FernFigure& f) {
        std::vector<std::uint64_t> out;
        for (const AffineMap& m : f.maps) {
            for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
                out.push_back(std::bit_cast<std::uint64_t>(v));
            }
        }
        return out;
    };
    return bits(x) == bits(y) && SameBits(x.bounds, y.bounds) && SameBits(x.weights, y.weights);
}

IfsReadResult ReadIfs(std::string_view text) {
    // Text of blanks and line breaks alone gives a default-constructed result, before any other
    // check.
    if (text.find_first_not_of(" \t\r\f\v\n") == std::string_view::npos) {
        return IfsReadResult{};
    }
    if (HasControlBytes(text)) {
        return Foreign();
    }
    const std::vector<Line> lines = SplitLines(text);
    const std::variant<EntryStart, IfsReadResult> start = FindEntryStart(lines);
    // FindEntryStart returns either the start or the result to give, as a foreign or invalid text.
    if (const auto* fault = std::get_if<IfsReadResult>(&start)) {
        return *fault;
    }
    const EntryStart& entry = std::get<EntryStart>(start);
    if (auto fault = CheckEntryName(entry)) {
        return *fault;
    }
    std::vector<Row> rows;
    std::vector<std::string_view> comments;
    if (auto fault = ReadEntryBody(lines, entry, rows, comments)) {
        return *fault;
    }
    if (auto fault = CheckProbabilities(rows, entry)) {
        return *fault;
    }
    IfsReadResult result;
    result.kind = IfsReadResult::Kind::Figure;
    // The figure is built only after every check has passed, so FigureOf may take at least one row
    // and a positive total.
    result.figure = FigureOf(rows, comments);
    return result;
}

bool CanBeWritten(const FernFigure& figure) {
    const auto finite = [](std::initializer_list<double> numbers) {
        return std::all_of(numbers.begin(), numbers.end(),
                           [](double v) { return std::isfinite(v); });
    };
    for (const AffineMap& m : figure.maps) {
        if (!finite({m.a, m.b, m.c, m.d, m.e, m.f})) {
            return false;
        }
    }
    const std::vector<double>& t = figure.bounds;
    const std::vector<double>& w = figure.weights;
    // Weights may be absent; if present, there must be one per map, each finite and not negative.
    const bool weightsFit =
        w.empty() ||
        (w.size() == figure.maps.size() &&
         std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v) && v >= 0; }));
    return !figure.maps.empty() && weightsFit && figure.maps.size() <= MAX_MAPS &&
           t.size() == figure.maps.size() &&
           std::all_of(t.begin(), t.end(), [](double v) { return std::isfinite(v); }) &&
           (!figure.view || (std::isfinite(figure.view->scale) && figure.view->scale > 0)) &&
           LookInRange(figure.look);
}

std::string WriteIfs(const FernFigure& figure, std::string_view name) {
    // Only a figure of one bound per map reads back; another gets missing bounds of 0 here.
    std::vector<double> bounds = figure.bounds;
    // Pads missing bounds with 0 or drops extra ones, so that there is exactly one p per map.
    bounds.resize(figure.maps.size(), 0.0);
    const std::vector<double> p = ProbabilitiesFor(bounds);
    std::string out = EntryName(name) + " {\n";
    for (std::size_t k = 0; k < figure.maps.size(); ++k) {
        const AffineMap& m = figure.maps[k];
        out += "  ";
        AppendNumbers(out, {m.a, m.b, m.c, m.d, m.e, m.f, p[k]});
        out += '\n';
    }
    // The window is written only together with a view, and only when in range.
    if (figure.view) {
        out += "  ; " + std::string(VIEW_TAG) + ' ';
        AppendNumbers(out, {figure.view->scale, static_cast<double>(figure.view->panX),
                            static_cast<double>(figure.view->panY)});
        out += '\n';
        if (figure.window && WindowInRange(*figure.window)) {
            out += "  ; " + std::string(WINDOW_TAG) + ' ' + std::to_string(figure.window->width) +
                   ' ' + std::to_string(figure.window->height) + '\n';
        }
    }
    // The bounds line is written only when the written p's do not give the bounds back bit for
    // bit, for example when the last bound is not 1 or no short p's fit.
    if (!SameBits(BoundsFromProbabilities(p), bounds)) {
        out += "  ; " + std::string(BOUNDS_TAG);
        for (double bound : bounds) {
            out += ' ' + Shortest(bound);
        }
        out += '\n';
    }
    // Weights are written in the game's order, which is the order of the rows just written.
    if (!figure.weights.empty() && figure.weights.size() == figure.maps.size()) {
        out += "  ; " + std::string(WEIGHTS_TAG);
        for (double weight : figure.weights) {
            out += ' ' + Shortest(weight);
        }
        out += '\n';
    }
    AppendLook(out, figure.look, figure.maps.size());
    out += "}\n";
    return out;
}

// "A" then the 1-based place; for example index 0 gives "A1".
std::string MapLabel(int index) {
    std::string label(1, 'A');
    label += std::to_string(index + 1);
    return label;
}

// Each bound is the running sum over the total; for example p's 1 1 2 give 0.25 0.5 1. The last
// sum is formed the same way as the total, so with a positive total the last bound is exactly 1.
std::vector<double> BoundsFromProbabilities(const std::vector<double>& p) {
    double total = 0;
    for (double v : p) {
        total += v;
    }
    std::vector<double> bounds(p.size());
    double sum = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        sum += p[k];
        bounds[k] = sum / total;
    }
    return bounds;
}
