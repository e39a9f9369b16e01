#include "FernMorph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "FernEdit.h"
#include "FernLook.h"

namespace {

// Per map: a, b, c, d, e, f, the probability, then the colour's red, green and blue.
constexpr int MAP_NUMBERS = 10;
constexpr int PROBABILITY = 6;
constexpr int RED = 7;
// After the maps: the view's scale and pan, when both figures have a view.
constexpr int VIEW_NUMBERS = 3;
// Last: the background's red, green and blue, brightness, gamma, vibrancy, target quality.
constexpr int TONE_NUMBERS = 7;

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
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::uint32_t Rgb(double red, double green, double blue) {
    return ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
}

std::int32_t PanOf(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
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

}  // namespace

FernMorph::FernMorph(FernFigure from, FernFigure to)
    : from_(std::move(from)),
      to_(std::move(to)),
      count_(std::max(MapCountOf(from_), MapCountOf(to_))) {
    const auto embed = [this](const FernFigure& side, bool isFrom) {
        const FernFigure& other = isFrom ? to_ : from_;
        const std::vector<double> sideP = MapProbabilities(side);
        std::vector<double> numbers;
        for (int k = 0; k < count_; ++k) {
            const int here = isFrom ? FromIndex(k) : ToIndex(k);
            const int there = isFrom ? ToIndex(k) : FromIndex(k);
            // A map this side lacks has the other side's coefficients and colour, and no draws.
            const FernFigure& owner = here >= 0 ? side : other;
            const int index = here >= 0 ? here : there;
            const AffineMap& map = owner.maps[static_cast<std::size_t>(index)];
            const std::uint32_t rgb = MapRgb(owner.look, index);
            const double p = here >= 0 ? sideP[static_cast<std::size_t>(here)] : 0.0;
            numbers.insert(numbers.end(), {map.a, map.b, map.c, map.d, map.e, map.f, p,
                                           Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)});
        }
        if (from_.view && to_.view) {
            const FernView& view = *side.view;
            numbers.insert(numbers.end(), {view.scale, static_cast<double>(view.panX),
                                           static_cast<double>(view.panY)});
        }
        const ToneSettings& tone = side.look.tone;
        numbers.insert(numbers.end(), {Channel(tone.background, 16), Channel(tone.background, 8),
                                       Channel(tone.background, 0), tone.brightness, tone.gamma,
                                       tone.vibrancy, side.look.targetQuality});
        return numbers;
    };
    if (count_ > 0 && !from_.maps.empty() && !to_.maps.empty()) {
        fromNumbers_ = embed(from_, true);
        toNumbers_ = embed(to_, false);
    }
}

int FernMorph::FromIndex(int k) const {
    const int n = MapCountOf(from_);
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
    if (!(t > 0) || fromNumbers_.empty()) {
        return from_;
    }
    if (t >= 1) {
        return to_;
    }
    return FigureOf(Numbers(t));
}

FernFigure FernMorph::At(double t, const std::vector<double>& offsets) const {
    if (offsets.size() != fromNumbers_.size() ||
        std::all_of(offsets.begin(), offsets.end(), [](double v) { return v == 0; })) {
        return At(t);
    }
    const double clamped = t > 0 ? std::min(t, 1.0) : 0.0;
    const std::vector<double> base = Numbers(clamped);
    std::vector<double> numbers = base;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const double sum = numbers[i] + offsets[i];
        if (std::isfinite(sum)) {
            numbers[i] = sum;
        }
    }
    double total = 0;
    for (int k = 0; k < count_; ++k) {
        double& p = numbers[static_cast<std::size_t>(k * MAP_NUMBERS + PROBABILITY)];
        p = std::max(p, 0.0);
        total += p;
    }
    if (!(total > 0)) {
        for (int k = 0; k < count_; ++k) {
            const auto i = static_cast<std::size_t>(k * MAP_NUMBERS + PROBABILITY);
            numbers[i] = base[i];
        }
    }
    FernFigure figure = FigureOf(numbers);
    if (figure.view && from_.view && to_.view) {
        const std::size_t at = static_cast<std::size_t>(count_) * MAP_NUMBERS;
        figure.view->scale = Positive(figure.view->scale, base[at]);
    }
    const std::size_t tone = numbers.size() - TONE_NUMBERS;
    ToneSettings& settings = figure.look.tone;
    settings.brightness =
        Within(settings.brightness, MIN_BRIGHTNESS, MAX_BRIGHTNESS, base[tone + 3]);
    settings.gamma = Within(settings.gamma, MIN_GAMMA, MAX_GAMMA, base[tone + 4]);
    settings.vibrancy = Within(settings.vibrancy, MIN_VIBRANCY, MAX_VIBRANCY, base[tone + 5]);
    figure.look.targetQuality =
        Within(figure.look.targetQuality, MIN_TARGET_QUALITY, MAX_TARGET_QUALITY, base[tone + 6]);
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
            p.push_back(numbers[static_cast<std::size_t>(k * MAP_NUMBERS + PROBABILITY)]);
        }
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
    FernFigure figure;
    std::vector<double> p;
    for (int k = 0; k < count_; ++k) {
        const double* n = numbers.data() + static_cast<std::ptrdiff_t>(k) * MAP_NUMBERS;
        figure.maps.push_back({n[0], n[1], n[2], n[3], n[4], n[5]});
        p.push_back(std::max(n[PROBABILITY], 0.0));
        figure.look.colours.push_back(Rgb(n[RED], n[RED + 1], n[RED + 2]));
    }
    figure.bounds = BoundsFromProbabilities(p);
    std::size_t at = static_cast<std::size_t>(count_) * MAP_NUMBERS;
    if (from_.view && to_.view) {
        figure.view = FernView{numbers[at], PanOf(numbers[at + 1]), PanOf(numbers[at + 2])};
        at += VIEW_NUMBERS;
    } else {
        figure.view = from_.view ? from_.view : to_.view;
    }
    ToneSettings& tone = figure.look.tone;
    tone.background = Rgb(numbers[at], numbers[at + 1], numbers[at + 2]);
    tone.brightness = std::max(numbers[at + 3], 0.0);
    tone.gamma = numbers[at + 4];
    tone.vibrancy = std::clamp(numbers[at + 5], 0.0, 1.0);
    figure.look.targetQuality = numbers[at + 6];
    return figure;
}

std::optional<std::vector<double>> FernMorph::NumbersOf(const FernFigure& figure) const {
    if (fromNumbers_.empty()) {
        return std::nullopt;
    }
    const int n = MapCountOf(figure);
    const bool merged = n == count_;
    const bool likeFrom = !merged && n == MapCountOf(from_);
    const bool likeTo = !merged && !likeFrom && n == MapCountOf(to_);
    if (!merged && !likeFrom && !likeTo) {
        return std::nullopt;
    }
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
        const std::uint32_t rgb = MapRgb(figure.look, index);
        const double values[MAP_NUMBERS] = {map.a,
                                            map.b,
                                            map.c,
                                            map.d,
                                            map.e,
                                            map.f,
                                            p[static_cast<std::size_t>(index)],
                                            Channel(rgb, 16),
                                            Channel(rgb, 8),
                                            Channel(rgb, 0)};
        std::copy(std::begin(values), std::end(values),
                  numbers.begin() + static_cast<std::ptrdiff_t>(k) * MAP_NUMBERS);
    }
    std::size_t at = static_cast<std::size_t>(count_) * MAP_NUMBERS;
    if (from_.view && to_.view) {
        if (figure.view) {
            numbers[at] = figure.view->scale;
            numbers[at + 1] = figure.view->panX;
            numbers[at + 2] = figure.view->panY;
        }
        at += VIEW_NUMBERS;
    }
    const ToneSettings& tone = figure.look.tone;
    const double values[TONE_NUMBERS] = {Channel(tone.background, 16),
                                         Channel(tone.background, 8),
                                         Channel(tone.background, 0),
                                         tone.brightness,
                                         tone.gamma,
                                         tone.vibrancy,
                                         figure.look.targetQuality};
    std::copy(std::begin(values), std::end(values),
              numbers.begin() + static_cast<std::ptrdiff_t>(at));
    return numbers;
}
