#include "FernMorph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "FernEdit.h"
#include "FernLook.h"

namespace {

// The numbers a morph moves, by part: each map's, the view's and the look's. A morph keeps them in
// one flat vector laid out by NumberLayout, each part's numbers in the order of its table of
// fields below; the constructor, NumbersOf and FigureOf all read and write through the tables.
struct MapNumbers {
    // a to f are passed to AffineMap in this order when a figure is rebuilt. p is the map's
    // probability, and red, green and blue are channels from 0 to 255, held as doubles so that
    // they interpolate.
    double a, b, c, d, e, f;
    double p;
    double red, green, blue;
};

struct ViewNumbers {
    double scale, panX, panY;
};

struct LookNumbers {
    double red, green, blue;  // the background
    double brightness, gamma, vibrancy, quality;
    double filter, estimatorRadius, estimatorMinimum, estimatorCurve, highlight;
    double earlyClip, supersample;  // 0 or 1, and 0 to 4: rounded
};

// A table of pointers to the part's double members, giving each member's place within its part.
template <class Numbers, std::size_t N>
using Fields = std::array<double Numbers::*, N>;

constexpr Fields<MapNumbers, 10> MAP_FIELDS = {
    &MapNumbers::a, &MapNumbers::b, &MapNumbers::c,   &MapNumbers::d,     &MapNumbers::e,
    &MapNumbers::f, &MapNumbers::p, &MapNumbers::red, &MapNumbers::green, &MapNumbers::blue};
constexpr Fields<ViewNumbers, 3> VIEW_FIELDS = {&ViewNumbers::scale, &ViewNumbers::panX,
                                                &ViewNumbers::panY};
constexpr Fields<LookNumbers, 14> LOOK_FIELDS = {&LookNumbers::red,
                                                 &LookNumbers::green,
                                                 &LookNumbers::blue,
                                                 &LookNumbers::brightness,
                                                 &LookNumbers::gamma,
                                                 &LookNumbers::vibrancy,
                                                 &LookNumbers::quality,
                                                 &LookNumbers::filter,
                                                 &LookNumbers::estimatorRadius,
                                                 &LookNumbers::estimatorMinimum,
                                                 &LookNumbers::estimatorCurve,
                                                 &LookNumbers::highlight,
                                                 &LookNumbers::earlyClip,
                                                 &LookNumbers::supersample};

// Returns N for a field not in the table. Being constexpr, it also serves the static_assert below.
template <class Numbers, std::size_t N>
constexpr std::size_t IndexOf(const Fields<Numbers, N>& fields, double Numbers::*field) {
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i] == field) {
            return i;
        }
    }
    return N;
}

// Every field of a part is in its table, once.
template <class Numbers, std::size_t N>
constexpr bool Covers(const Fields<Numbers, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        if (IndexOf(fields, fields[i]) != i) {
            return false;
        }
    }
    // A struct made only of doubles has this size only when it has exactly N fields, so with the
    // uniqueness check above, no field is left out of its table.
    return sizeof(Numbers) == N * sizeof(double);
}
static_assert(Covers(MAP_FIELDS) && Covers(VIEW_FIELDS) && Covers(LOOK_FIELDS));

template <class Numbers, std::size_t N>
void Put(const Numbers& numbers, const Fields<Numbers, N>& fields, std::vector<double>& flat,
         std::size_t at) {
    for (std::size_t i = 0; i < N; ++i) {
        // The vector must already hold at + N entries; Put writes in place and never grows it.
        flat[at + i] = numbers.*fields[i];
    }
}

template <class Numbers, std::size_t N>
Numbers Take(const std::vector<double>& flat, std::size_t at, const Fields<Numbers, N>& fields) {
    // Value-initialised, then every field is overwritten from the flat vector.
    Numbers numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        numbers.*fields[i] = flat[at + i];
    }
    return numbers;
}

// Where each part sits in the flat vector: the maps' numbers in the morph's order, then the
// view's when both figures have a view, then the look's.
struct NumberLayout {
    int maps = 0;
    bool view = false;

    // Ten numbers per map. For example, with 5 maps and a view, the view starts at 50, the look at
    // 53 and the size is 67; without a view the look starts at 50 and the size is 64.
    std::size_t Map(int k) const { return static_cast<std::size_t>(k) * MAP_FIELDS.size(); }
    std::size_t View() const { return Map(maps); }
    std::size_t Look() const { return View() + (view ? VIEW_FIELDS.size() : 0); }
    std::size_t Size() const { return Look() + LOOK_FIELDS.size(); }

    std::size_t At(int k, double MapNumbers::*field) const {
        return Map(k) + IndexOf(MAP_FIELDS, field);
    }
    std::size_t At(double ViewNumbers::*field) const {
        return View() + IndexOf(VIEW_FIELDS, field);
    }
    std::size_t At(double LookNumbers::*field) const {
        return Look() + IndexOf(LOOK_FIELDS, field);
    }
};

int MapCountOf(const FernFigure& figure) {
    return static_cast<int>(figure.maps.size());
}

double Lerp(double from, double to, double t) {
    return (1 - t) * from + t * to;
}

double Channel(std::uint32_t rgb, int shift) {
    return static_cast<double>((rgb >> shift) & 0xFFu);
}

std::uint32_t ChannelByte(double value) {
    // The clamp keeps interpolated or offset channels inside a byte, and lround rounds halves away
    // from zero, so 127.5 becomes 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::uint32_t Rgb(double red, double green, double blue) {
    return ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
}

std::int32_t PanOf(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // Non-finite pans become 0. Finite ones are clamped to the int32 range first, so llround
    // cannot overflow the cast; 2.5 becomes 3.
    return static_cast<std::int32_t>(std::llround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// A number of the morph that must stay positive (the scale): one
// that an offset would bring to 0 or below keeps the plain morph's.
double Positive(double value, double fallback) {
    return std::isfinite(value) && value > 0 ? value : fallback;
}

// A number of the look held inside the range a file may hold; one that is not finite keeps the
// plain morph's.
double Within(double value, double low, double high, double fallback) {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

MapNumbers MapNumbersOf(const AffineMap& map, double p, std::uint32_t rgb) {
    return {map.a,           map.b,          map.c, map.d, map.e, map.f, p, Channel(rgb, 16),
            Channel(rgb, 8), Channel(rgb, 0)};
}

ViewNumbers ViewNumbersOf(const FernView& view) {
    return {view.scale, static_cast<double>(view.panX), static_cast<double>(view.panY)};
}

LookNumbers LookNumbersOf(const FernLook& look) {
    const ToneSettings& tone = look.tone;
    return {Channel(tone.background, 16),
            Channel(tone.background, 8),
            Channel(tone.background, 0),
            tone.brightness,
            tone.gamma,
            tone.vibrancy,
            look.targetQuality,
            tone.filterRadius,
            tone.estimatorRadius,
            tone.estimatorMinimum,
            tone.estimatorCurve,
            tone.highlightPower,
            tone.earlyClip ? 1.0 : 0.0,
            static_cast<double>(tone.supersample)};
}

NumberLayout LayoutOf(int maps, const FernFigure& from, const FernFigure& to) {
    // The view is interpolated only when both figures have one; otherwise FigureOf copies
    // whichever one exists.
    return {maps, from.view.has_value() && to.view.has_value()};
}

}  // namespace

FernMorph::FernMorph(FernFigure from, FernFigure to)
    : from_(std::move(from)),
      to_(std::move(to)),
      count_(std::max(MapCountOf(from_), MapCountOf(to_))) {
    const NumberLayout layout = LayoutOf(count_, from_, to_);
    // Builds one side's vector. For slot k, `here` is this side's map index and `there` is the
    // other side's, with -1 meaning the slot has no map on that side.
    const auto embed = [this, &layout](const FernFigure& side, bool isFrom) {
        const FernFigure& other = isFrom ? to_ : from_;
        const std::vector<double> sideP = MapProbabilities(side);
        std::vector<double> numbers(layout.Size());
        for (int k = 0; k < count_; ++k) {
            const int here = isFrom ? FromIndex(k) : ToIndex(k);
            const int there = isFrom ? ToIndex(k) : FromIndex(k);
            // A map this side lacks has the other side's coefficients and colour, and no draws.
            const FernFigure& owner = here >= 0 ? side : other;
            const int index = here >= 0 ? here : there;
            const AffineMap& map = owner.maps[static_cast<std::size_t>(index)];
            const double p = here >= 0 ? sideP[static_cast<std::size_t>(here)] : 0.0;
            Put(MapNumbersOf(map, p, MapRgb(owner.look, index)), MAP_FIELDS, numbers,
                layout.Map(k));
        }
        if (layout.view) {
            Put(ViewNumbersOf(*side.view), VIEW_FIELDS, numbers, layout.View());
        }
        Put(LookNumbersOf(side.look), LOOK_FIELDS, numbers, layout.Look());
        return numbers;
    };
    // If either figure has no maps, both vectors stay empty: At then always returns from_, and
    // NumbersOf returns nothing.
    if (count_ > 0 && !from_.maps.empty() && !to_.maps.empty()) {
        fromNumbers_ = embed(from_, true);
        toNumbers_ = embed(to_, false);
    }
}

int FernMorph::FromIndex(int k) const {
    const int n = MapCountOf(from_);
    // The last slot always takes the last map, so the main map stays last through the morph. For
    // example, going from 4 maps to 6, FromIndex gives 0, 1, 2, -1, -1, 3 while ToIndex gives 0 to
    // 5.
    if (k == count_ - 1) {
        return n - 1;
    }
    return k < n - 1 ? k : -1;
}

int FernMorph::ToIndex(int k) const {
    const int n = MapCountOf(to_);
    if (k == count_ - 1) {
        return n - 1;
    }
    return k < n - 1 ? k : -1;
}

std::vector<double> FernMorph::Numbers(double t) const {
    std::vector<double> numbers(fromNumbers_.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = Lerp(fromNumbers_[i], toNumbers_[i], t);
    }
    return numbers;
}

FernFigure FernMorph::At(double t) const {
    // !(t > 0) also catches NaN. Both ends return the original figures themselves rather than
    // rebuilt ones, so their weights, bounds and map lists come back exactly.
    if (!(t > 0) || fromNumbers_.empty()) {
        return from_;
    }
    if (t >= 1) {
        return to_;
    }
    return FigureOf(Numbers(t));
}

FernFigure FernMorph::At(double t, const std::vector<double>& offsets) const {
    // Offsets must match the layout's size; a vector of the wrong size or all zeros gives the
    // plain morph.
    if (offsets.size() != fromNumbers_.size() ||
        std::all_of(offsets.begin(), offsets.end(), [](double v) { return v == 0; })) {
        return At(t);
    }
    const NumberLayout layout = LayoutOf(count_, from_, to_);
    // t is held to [0, 1], and NaN becomes 0, so the base is always a real point of the morph.
    const double clamped = t > 0 ? std::min(t, 1.0) : 0.0;
    const std::vector<double> base = Numbers(clamped);
    std::vector<double> numbers = base;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double sum = numbers[i] + offsets[i];
        // A sum that overflows or turns NaN keeps the base number instead.
        if (std::isfinite(sum)) {
            numbers[i] = sum;
        }
    }
    double total = 0;
    for (int k = 0; k < count_; ++k) {
        double& p = numbers[layout.At(k, &MapNumbers::p)];
        // Negative probabilities are floored at 0. If none is left positive, all of them fall back
        // to the base, so the figure still draws.
        p = std::max(p, 0.0);
        total += p;
    }
    if (!(total > 0)) {
        for (int k = 0; k < count_; ++k) {
            const std::size_t i = layout.At(k, &MapNumbers::p);
            numbers[i] = base[i];
        }
    }
    FernFigure figure = FigureOf(numbers);
    if (figure.view && layout.view) {
        // An offset that brings the scale to zero or below is ignored in favour of the base scale.
        figure.view->scale = Positive(figure.view->scale, base[layout.At(&ViewNumbers::scale)]);
    }
    ToneSettings& settings = figure.look.tone;
    // FigureOf only floors these numbers, so an offset could push them past their upper bounds;
    // each is held to the range a file may hold, and a non-finite one falls back to the base.
    settings.brightness = Within(settings.brightness, MIN_BRIGHTNESS, MAX_BRIGHTNESS,
                                 base[layout.At(&LookNumbers::brightness)]);
    settings.gamma =
        Within(settings.gamma, MIN_GAMMA, MAX_GAMMA, base[layout.At(&LookNumbers::gamma)]);
    settings.vibrancy = Within(settings.vibrancy, MIN_VIBRANCY, MAX_VIBRANCY,
                               base[layout.At(&LookNumbers::vibrancy)]);
    figure.look.targetQuality = Within(figure.look.targetQuality, MIN_TARGET_QUALITY,
                                       MAX_TARGET_QUALITY, base[layout.At(&LookNumbers::quality)]);
    settings.filterRadius = Within(settings.filterRadius, 0.0, MAX_FILTER_RADIUS,
                                   base[layout.At(&LookNumbers::filter)]);
    settings.estimatorRadius = Within(settings.estimatorRadius, 0.0, MAX_ESTIMATOR_RADIUS,
                                      base[layout.At(&LookNumbers::estimatorRadius)]);
    settings.estimatorMinimum = Within(settings.estimatorMinimum, 0.0, MAX_ESTIMATOR_RADIUS,
                                       base[layout.At(&LookNumbers::estimatorMinimum)]);
    settings.estimatorCurve = Within(settings.estimatorCurve, 0.0, MAX_ESTIMATOR_CURVE,
                                     base[layout.At(&LookNumbers::estimatorCurve)]);
    settings.highlightPower = Within(settings.highlightPower, 0.0, MAX_HIGHLIGHT_POWER,
                                     base[layout.At(&LookNumbers::highlight)]);
    // This branch runs only when the clamped t reaches 1 with nonzero offsets. Slots the target
    // lacks are dropped; the slots are kept in order, and ToIndex rises with k, so the remaining
    // maps keep the target's order.
    if (clamped >= 1) {
        // The maps that faded out are gone at the end, as they are from the target.
        std::vector<int> slots;
        for (int k = 0; k < count_; ++k) {
            if (ToIndex(k) >= 0) {
                slots.push_back(k);
            }
        }
        FernFigure end = figure;
        end.maps.clear();
        end.look.colours.clear();
        std::vector<double> p;
        for (int k : slots) {
            end.maps.push_back(figure.maps[static_cast<std::size_t>(k)]);
            end.look.colours.push_back(figure.look.colours[static_cast<std::size_t>(k)]);
            p.push_back(numbers[layout.At(k, &MapNumbers::p)]);
        }
        // Bounds are rebuilt from the kept probabilities alone, so the dropped slots' weights no
        // longer count.
        end.bounds = BoundsFromProbabilities(p);
        // The target's weights as they were typed come back with its maps.
        if (to_.weights.size() == end.maps.size()) {
            end.weights = to_.weights;
        }
        return end;
    }
    return figure;
}

FernFigure FernMorph::FigureOf(const std::vector<double>& numbers) const {
    const NumberLayout layout = LayoutOf(count_, from_, to_);
    FernFigure figure;
    std::vector<double> p;
    for (int k = 0; k < count_; ++k) {
        // The vector must hold layout.Size() numbers, as both the vectors built here and any
        // offset result do.
        const auto n = Take(numbers, layout.Map(k), MAP_FIELDS);
        figure.maps.push_back({n.a, n.b, n.c, n.d, n.e, n.f});
        // A negative probability is floored here only to build bounds.
        p.push_back(std::max(n.p, 0.0));
        figure.look.colours.push_back(Rgb(n.red, n.green, n.blue));
    }
    figure.bounds = BoundsFromProbabilities(p);
    if (layout.view) {
        const auto view = Take(numbers, layout.View(), VIEW_FIELDS);
        figure.view = FernView{view.scale, PanOf(view.panX), PanOf(view.panY)};
    } else {
        // With only one view it is copied unchanged, from_'s first; with none the figure has none.
        figure.view = from_.view ? from_.view : to_.view;
    }
    const auto look = Take(numbers, layout.Look(), LOOK_FIELDS);
    ToneSettings& tone = figure.look.tone;
    tone.background = Rgb(look.red, look.green, look.blue);
    // A plain interpolation of two in-range values stays in range, so only floors are applied
    // here; the upper bounds are applied by At with offsets.
    tone.brightness = std::max(look.brightness, 0.0);
    tone.gamma = look.gamma;
    tone.vibrancy = std::clamp(look.vibrancy, 0.0, 1.0);
    figure.look.targetQuality = look.quality;
    tone.filterRadius = std::max(look.filter, 0.0);
    tone.estimatorRadius = std::max(look.estimatorRadius, 0.0);
    tone.estimatorMinimum = std::max(look.estimatorMinimum, 0.0);
    tone.estimatorCurve = std::max(look.estimatorCurve, 0.0);
    tone.highlightPower = std::max(look.highlight, 0.0);
    // The switches change halfway; a NaN leaves them off.
    tone.earlyClip = look.earlyClip >= 0.5;
    // A supersample outside 0 to 4, or NaN, becomes 0, the program's choice; 2.5 rounds to 3.
    tone.supersample = look.supersample >= 0.0 && look.supersample <= MAX_LOOK_SUPERSAMPLE
                           ? static_cast<int>(std::lround(look.supersample))
                           : 0;
    return figure;
}

std::optional<std::vector<double>> FernMorph::NumbersOf(const FernFigure& figure) const {
    if (fromNumbers_.empty()) {
        return std::nullopt;
    }
    const int n = MapCountOf(figure);
    // A figure with count_ maps is read slot for slot, taking precedence over likeFrom and likeTo
    // when the counts coincide. Otherwise the figure is aligned like whichever side has its map
    // count.
    const bool merged = n == count_;
    const bool likeFrom = !merged && n == MapCountOf(from_);
    const bool likeTo = !merged && !likeFrom && n == MapCountOf(to_);
    if (!merged && !likeFrom && !likeTo) {
        return std::nullopt;
    }
    const NumberLayout layout = LayoutOf(count_, from_, to_);
    // The places the figure lacks keep the side's own numbers, which say "no draws".
    std::vector<double> numbers = likeTo ? toNumbers_ : fromNumbers_;
    const std::vector<double> p = MapProbabilities(figure);
    for (int k = 0; k < count_; ++k) {
        const int index =
            merged ? (k == count_ - 1 ? n - 1 : k) : (likeFrom ? FromIndex(k) : ToIndex(k));
        if (index < 0) {
            continue;
        }
        const AffineMap& map = figure.maps[static_cast<std::size_t>(index)];
        Put(MapNumbersOf(map, p[static_cast<std::size_t>(index)], MapRgb(figure.look, index)),
            MAP_FIELDS, numbers, layout.Map(k));
    }
    // A figure without a view leaves the side's view numbers in place.
    if (layout.view && figure.view) {
        Put(ViewNumbersOf(*figure.view), VIEW_FIELDS, numbers, layout.View());
    }
    Put(LookNumbersOf(figure.look), LOOK_FIELDS, numbers, layout.Look());
    return numbers;
}
