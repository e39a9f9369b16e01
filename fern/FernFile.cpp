#include "FernFile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "FernModel.h"

namespace {

constexpr int MAX_MAPS = 4;
constexpr int ROW_NUMBERS = 7;
constexpr int ROW_NUMBERS_3D = 13;
constexpr std::string_view VIEW_TAG = "vandrel-view";
constexpr std::string_view BOUNDS_TAG = "vandrel-bounds";
// Recorded bounds are used only while they agree with the file's p's this closely: a p edited
// by hand makes the running sums move further, and then the p's win.
constexpr double BOUNDS_AGREEMENT = 1e-9;

struct Row {
    AffineMap map;
    double p = 0;
};

struct Line {
    std::string_view content;  // before any ';'
    std::string_view comment;  // after the ';', empty without one
};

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
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::string_view whole = text.substr(start, end - start);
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
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// A finite double written in full, with an optional leading '+'.
std::optional<double> ParseNumber(std::string_view word) {
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') {
        word.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string Shortest(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The number at `digits` significant digits, as a double.
double Rounded(double value, int digits) {
    char buffer[40];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    double rounded = value;
    if (error == std::errc()) {
        std::from_chars(buffer, end, rounded);
    }
    return rounded;
}

bool HasControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\n' && !IsBlank(ch)) || c == 0x7F;
    });
}

bool SaysThreeD(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("(3d)") != std::string::npos;
}

std::string Quoted(std::string_view s) {
    return "« " + std::string(s) + " »";
}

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
    const std::vector<std::string_view> words = Words(content);
    return words.size() == ROW_NUMBERS &&
           std::all_of(words.begin(), words.end(),
                       [](std::string_view w) { return ParseNumber(w).has_value(); });
}

IfsReadResult Invalid(int line, const std::string& what) {
    IfsReadResult result;
    result.kind = IfsReadResult::Kind::Invalid;
    result.line = line;
    result.message = "ligne " + std::to_string(line) + " : " + what;
    return result;
}

// The running sums of the p's in model order, divided by their total.
std::array<double, 4> BoundsOf(const std::array<double, 4>& p) {
    double total = 0;
    for (double v : p) {
        total += v;
    }
    std::array<double, 4> bounds{};
    double sum = 0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        sum += p[k];
        bounds[k] = sum / total;
    }
    return bounds;
}

// Index of the largest p, the last of equal ones.
std::size_t MostProbable(const std::vector<Row>& rows) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].p >= rows[best].p) {
            best = k;
        }
    }
    return best;
}

std::optional<std::array<double, 4>> NumbersAfter(std::string_view comment, std::string_view tag,
                                                  std::size_t count) {
    const std::vector<std::string_view> words = Words(comment);
    if (words.size() != count + 1 || words[0] != tag) {
        return std::nullopt;
    }
    std::array<double, 4> numbers{};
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
    if (!numbers || !((*numbers)[0] > 0)) {
        return std::nullopt;
    }
    FernView view;
    view.scale = (*numbers)[0];
    const auto inRange = [](double v) {
        return v == std::trunc(v) && v >= INT32_MIN && v <= INT32_MAX;
    };
    if (!inRange((*numbers)[1]) || !inRange((*numbers)[2])) {
        return std::nullopt;
    }
    view.panX = static_cast<std::int32_t>((*numbers)[1]);
    view.panY = static_cast<std::int32_t>((*numbers)[2]);
    return view;
}

FernFigure FigureOf(const std::vector<Row>& rows, const std::vector<std::string_view>& comments) {
    FernFigure figure;
    std::array<double, 4> p{};
    const std::size_t main = MostProbable(rows);
    std::size_t slot = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k != main) {
            figure.maps[slot] = rows[k].map;
            p[slot] = rows[k].p;
            ++slot;
        }
    }
    figure.maps[3] = rows[main].map;
    p[3] = rows[main].p;
    figure.bounds = BoundsOf(p);
    for (std::string_view comment : comments) {
        if (const auto view = ViewFromComment(comment)) {
            figure.view = view;
        }
        if (const auto recorded = NumbersAfter(comment, BOUNDS_TAG, 4)) {
            bool agrees = true;
            for (std::size_t k = 0; k + 1 < recorded->size(); ++k) {
                agrees = agrees && std::abs((*recorded)[k] - figure.bounds[k]) <= BOUNDS_AGREEMENT;
            }
            if (agrees) {
                figure.bounds = *recorded;
            }
        }
    }
    return figure;
}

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
// bounds (cells 0 to 2) and keep A4 the most probable, else the exact differences.
std::array<double, 4> ProbabilitiesFor(const std::array<double, 4>& bounds) {
    std::array<double, 4> exact{};
    double below = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        exact[k] = std::max(0.0, bounds[k] - below);
        below = std::max(below, bounds[k]);
    }
    exact[3] = std::max(0.0, 1.0 - below);
    const auto fits = [&bounds](const std::array<double, 4>& p) {
        const std::array<double, 4> read = BoundsOf(p);
        const bool mainLast = p[3] >= p[0] && p[3] >= p[1] && p[3] >= p[2];
        return mainLast && p[3] > 0 && read[0] == bounds[0] && read[1] == bounds[1] &&
               read[2] == bounds[2];
    };
    for (int digits = 1; digits <= 17; ++digits) {
        std::array<double, 4> p{};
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

void SetCells(CMatrix& m, int rows, int cols, std::initializer_list<double> cells) {
    if (m.rows != rows || m.cols != cols) {
        m.Resize(rows, cols);
    }
    auto cell = cells.begin();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            m.m[r][c] = *cell++;
        }
    }
}

bool SameBits(const std::array<double, 4>& x, const std::array<double, 4>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), [](double u, double v) {
        return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
    });
}

double Cell(const CMatrix& m, int r, int c) {
    return r < m.rows && c < m.cols ? m.m[r][c] : 0.0;
}

}  // namespace

bool SameMaps(const FernFigure& x, const FernFigure& y) {
    const auto bits = [](const FernFigure& f) {
        std::array<std::uint64_t, 28> out{};
        std::size_t i = 0;
        for (const AffineMap& m : f.maps) {
            for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
                out[i++] = std::bit_cast<std::uint64_t>(v);
            }
        }
        for (double v : f.bounds) {
            out[i++] = std::bit_cast<std::uint64_t>(v);
        }
        return out;
    };
    return bits(x) == bits(y);
}

IfsReadResult ReadIfs(std::string_view text) {
    IfsReadResult foreign;
    foreign.kind = IfsReadResult::Kind::Foreign;
    if (text.find_first_not_of(" \t\r\f\v\n") == std::string_view::npos) {
        return IfsReadResult{};
    }
    if (HasControlBytes(text)) {
        return foreign;
    }
    const std::vector<Line> lines = SplitLines(text);

    // The entry's name: the first words of the file, then "{" on the same line or the next.
    std::size_t index = 0;
    while (index < lines.size() && Trim(lines[index].content).empty()) {
        ++index;
    }
    if (index == lines.size()) {
        return foreign;  // comments only
    }
    std::string_view name = Trim(lines[index].content);
    const std::size_t nameLine = index;
    std::string_view rest;
    if (const std::size_t brace = name.find('{'); brace != std::string_view::npos) {
        rest = name.substr(brace + 1);
        name = Trim(name.substr(0, brace));
        ++index;
    } else {
        ++index;
        while (index < lines.size() && Trim(lines[index].content).empty()) {
            ++index;
        }
        if (index == lines.size()) {
            return foreign;
        }
        if (Trim(lines[index].content).front() != '{') {
            // A name of one word followed by the rows of a map is an entry that lost its brace.
            if (Words(name).size() == 1 && IsMapRow(lines[index].content)) {
                return Invalid(static_cast<int>(index) + 1,
                               "« { » manque avant les applications de l'entrée " + Quoted(name) +
                                   " ; ajoutez-le après son nom");
            }
            return foreign;
        }
        rest = Trim(lines[index].content).substr(1);
        ++index;
    }
    // A name is one word, maybe followed by a tag in brackets such as "(3D)"; a line of several
    // words before a brace is text or code of another kind.
    const std::vector<std::string_view> nameWords = Words(name);
    const bool tagged = nameWords.size() == 2 && nameWords[1].front() == '(';
    if (name.empty() || name.find('}') != std::string_view::npos ||
        (nameWords.size() > 1 && !tagged)) {
        return foreign;
    }
    const int entryLine = static_cast<int>(nameLine) + 1;
    if (SaysThreeD(name)) {
        return Invalid(entryLine, "l'entrée " + Quoted(name) +
                                      " décrit une figure en 3-D (13 nombres par ligne) ; "
                                      "vandrel ne lit que les figures planes, à 7 nombres par "
                                      "ligne");
    }

    std::vector<Row> rows;
    std::vector<std::string_view> comments;
    bool closed = false;
    // The text after "{" counts as part of the line that holds it.
    std::size_t current = index - 1;
    std::string_view content = rest;
    for (;;) {
        const int lineNumber = static_cast<int>(current) + 1;
        if (!lines[current].comment.empty()) {
            comments.push_back(lines[current].comment);
        }
        const std::size_t brace = content.find('}');
        const std::vector<std::string_view> words = Words(content.substr(0, brace));
        if (!words.empty()) {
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
                std::string what =
                    std::to_string(words.size()) + " nombres au lieu de 7 (a b c d e f p)";
                if (words.size() == ROW_NUMBERS_3D) {
                    what +=
                        " : une ligne de 13 nombres décrit une figure en 3-D, que vandrel "
                        "ne lit pas";
                }
                return Invalid(lineNumber, what);
            }
            if (rows.size() == MAX_MAPS) {
                return Invalid(lineNumber, "plus de 4 applications ; vandrel en lit 4 au plus");
            }
            if (numbers[6] < 0) {
                return Invalid(lineNumber,
                               "la probabilité " + Shortest(numbers[6]) + " est négative");
            }
            rows.push_back(
                {{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]},
                 numbers[6]});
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
        return Invalid(static_cast<int>(lines.size()),
                       "« } » manque : l'entrée " + Quoted(name) + " ouverte ligne " +
                           std::to_string(entryLine) + " n'est pas fermée");
    }
    if (rows.empty()) {
        return Invalid(entryLine, "l'entrée " + Quoted(name) + " ne contient aucune application");
    }
    double total = 0;
    for (const Row& row : rows) {
        total += row.p;
    }
    if (!(total > 0) || !std::isfinite(total)) {
        return Invalid(entryLine, "la somme des probabilités de l'entrée " + Quoted(name) +
                                      (total > 0 ? " est trop grande" : " est nulle"));
    }
    IfsReadResult result;
    result.kind = IfsReadResult::Kind::Figure;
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
    const auto& t = figure.bounds;
    return finite({t[0], t[1], t[2], t[3]}) &&
           (!figure.view || (std::isfinite(figure.view->scale) && figure.view->scale > 0));
}

std::string WriteIfs(const FernFigure& figure, std::string_view name) {
    const std::array<double, 4> p = ProbabilitiesFor(figure.bounds);
    std::string out = EntryName(name) + " {\n";
    for (std::size_t k = 0; k < figure.maps.size(); ++k) {
        const AffineMap& m = figure.maps[k];
        out += "  ";
        AppendNumbers(out, {m.a, m.b, m.c, m.d, m.e, m.f, p[k]});
        out += '\n';
    }
    if (figure.view) {
        out += "  ; " + std::string(VIEW_TAG) + ' ';
        AppendNumbers(out, {figure.view->scale, static_cast<double>(figure.view->panX),
                            static_cast<double>(figure.view->panY)});
        out += '\n';
    }
    if (!SameBits(BoundsOf(p), figure.bounds)) {
        out += "  ; " + std::string(BOUNDS_TAG) + ' ';
        AppendNumbers(out,
                      {figure.bounds[0], figure.bounds[1], figure.bounds[2], figure.bounds[3]});
        out += '\n';
    }
    out += "}\n";
    return out;
}

FernFigure CaptureFern() {
    using namespace FernModel;
    FernFigure figure;
    const CMatrix* a[] = {&A1, &A2, &A3, &A4};
    const CMatrix* b[] = {&B1, &B2, &B3, &B4};
    for (std::size_t k = 0; k < figure.maps.size(); ++k) {
        figure.maps[k] = {Cell(*a[k], 0, 0), Cell(*a[k], 0, 1), Cell(*a[k], 1, 0),
                          Cell(*a[k], 1, 1), Cell(*b[k], 0, 0), Cell(*b[k], 1, 0)};
    }
    for (int k = 0; k < 4; ++k) {
        figure.bounds[static_cast<std::size_t>(k)] = Cell(thresholds, 0, k);
    }
    figure.view = FernView{scale, panOffset.x, panOffset.y};
    return figure;
}

void ApplyFern(const FernFigure& figure) {
    using namespace FernModel;
    CMatrix* a[] = {&A1, &A2, &A3, &A4};
    CMatrix* b[] = {&B1, &B2, &B3, &B4};
    for (std::size_t k = 0; k < figure.maps.size(); ++k) {
        const AffineMap& m = figure.maps[k];
        SetCells(*a[k], 2, 2, {m.a, m.b, m.c, m.d});
        SetCells(*b[k], 2, 1, {m.e, m.f});
    }
    const auto& t = figure.bounds;
    SetCells(thresholds, 1, 4, {t[0], t[1], t[2], t[3]});
    if (figure.view) {
        scale = figure.view->scale;
        panOffset = {figure.view->panX, figure.view->panY};
    }
}
