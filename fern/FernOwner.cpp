#include "FernOwner.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "FernFraming.h"
#include "FernModel.h"
#include "ModelFigure.h"

namespace {

std::int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int32_t AddSaturated(std::int32_t a, std::int64_t b) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

// Whether maps first .. last - 1 of a model's figure are still the zero maps of probability 0
// that ApplyFern put before the main map.
bool AreFillers(const FernFigure& model, std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
        const double below = k == 0 ? 0.0 : model.bounds[k - 1];
        if (!(model.maps[k] == AffineMap{}) || model.bounds[k] != below) {
            return false;
        }
    }
    return true;
}

bool SameState(const FernState& x, const FernState& y) {
    return SameMaps(x.figure, y.figure) && x.figure.view == y.figure.view &&
           x.figure.look == y.figure.look;
}

}  // namespace

void FernOwner::SetClock(std::function<std::int64_t()> nowMs) {
    clock_ = std::move(nowMs);
}

std::int64_t FernOwner::Now() const {
    return clock_ ? clock_() : SteadyNowMs();
}

void FernOwner::StopFollowing() {
    fitted_ = false;
    placed_.reset();
}

void FernOwner::Start() {
    StopFollowing();
    look_ = FernLook{};
    frameWidth_ = 0;
    frameHeight_ = 0;
    SetStartFern();
    own_ = 4;
    weights_.clear();
    Generate();
    ClearHistory();
}

void FernOwner::Generate() {
    const CMatrix& point = FernModel::point;
    if (point.rows == 2 && point.cols == 1) {
        drawnFromX_ = point.m[0][0];
        drawnFromY_ = point.m[1][0];
    }
    drawnFromRandom_ = FernModel::fernRandom;
    GenerateFern();
}

FernFigure FernOwner::Figure() const {
    FernFigure figure = CaptureFern();
    figure.look = look_;
    // The view is written with the picture it is seen in, so that a picture of another size
    // shows the same region.
    if (frameWidth_ > 0 && frameHeight_ > 0) {
        figure.window = FernWindow{frameWidth_, frameHeight_};
    }
    const std::size_t count = figure.maps.size();
    // The zero maps that fill the model up to four are not the figure's, as long as nothing has
    // made them maps of their own.
    if (own_ >= 1 && own_ < count && count == figure.bounds.size() &&
        AreFillers(figure, own_ - 1, count - 1)) {
        const auto first = static_cast<std::ptrdiff_t>(own_ - 1);
        const auto last = static_cast<std::ptrdiff_t>(count - 1);
        std::vector<std::uint32_t> colours = MapColours(look_, static_cast<int>(count));
        figure.maps.erase(figure.maps.begin() + first, figure.maps.begin() + last);
        figure.bounds.erase(figure.bounds.begin() + first, figure.bounds.begin() + last);
        colours.erase(colours.begin() + first, colours.begin() + last);
        figure.look.colours = KeptColours(std::move(colours));
    }
    // The weights typed, while the bounds are still the ones they gave.
    if (weights_.size() == figure.maps.size()) {
        const std::vector<double> made = BoundsFromProbabilities(weights_);
        bool agree = true;
        for (std::size_t k = 0; k + 1 < made.size(); ++k) {
            agree = agree && std::abs(made[k] - figure.bounds[k]) <= WEIGHTS_AGREEMENT;
        }
        if (agree) {
            figure.weights = weights_;
        }
    }
    return figure;
}

int FernOwner::MapCount() const {
    return static_cast<int>(Figure().maps.size());
}

void FernOwner::Put(const FernFigure& figure) {
    ApplyFern(figure);
    if (!figure.maps.empty()) {
        own_ = figure.maps.size();
        weights_ = figure.weights.size() == own_ ? figure.weights : std::vector<double>{};
    }
    SetLook(figure.look, figure.maps.size());
}

FernState FernOwner::Current() const {
    return {Figure(), drawnFromX_, drawnFromY_, drawnFromRandom_};
}

void FernOwner::SetLook(const FernLook& look, std::size_t given) {
    const auto count = static_cast<std::size_t>(FernMapCount());
    FernLook placed = look;
    // The default colours stay the model's, by its places: the main map keeps the colour of
    // the model's last map, as it always had in a figure of fewer than four maps.
    if (given > 0 && given < count && !look.colours.empty()) {
        std::vector<std::uint32_t> colours = MapColours(look, static_cast<int>(given));
        const std::uint32_t main = colours.back();
        colours.pop_back();
        while (colours.size() + 1 < count) {
            std::vector<std::uint32_t> taken = colours;
            taken.push_back(main);
            colours.push_back(FreshMapRgb(taken, static_cast<int>(colours.size())));
        }
        colours.push_back(main);
        placed.colours = std::move(colours);
    }
    look_ = KeptLook(placed, static_cast<int>(count));
}

void FernOwner::Tell(Redraw redraw) {
    // A map that went with the change is no longer selected.
    if (selected_ >= MapCount()) {
        selected_ = -1;
    }
    TellObservers({redraw, true, true, true, {}});
}

void FernOwner::TellObservers(const FernNews& news) const {
    // An observer may come or go while it is told: the list is walked on a copy.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) {
        observer(news);
    }
}

int FernOwner::AddObserver(std::function<void(const FernNews&)> observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void FernOwner::RemoveObserver(int id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void FernOwner::SelectMap(int index) {
    const int count = MapCount();
    const int selected = index >= 0 && index < count ? index : -1;
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    TellObservers({Redraw::None, false, false, true, {}});
}

bool FernOwner::ChangeFigure(const FernChange& change, const FernFigure& figure) {
    return Change(change, [this, &figure] {
        FernFigure maps = figure;
        maps.view.reset();
        Put(maps);
    });
}

bool FernOwner::ChangeWhole(const FernChange& change, const FernFigure& figure) {
    return Change(change, [this, &figure] { Put(figure); });
}

bool FernOwner::ChangeLook(const FernChange& change, const FernLook& look) {
    return Change(change, [this, &look] { SetLook(look, 0); });
}

bool FernOwner::Change(const FernChange& change, const std::function<void()>& apply) {
    // A new figure is no longer the one the view was fitted to.
    StopFollowing();
    const FernState before = Current();
    apply();
    if (!CanBeWritten(Figure()) && CanBeWritten(before.figure)) {
        // The figure as it was; the chaos game stays where it stands, as nothing is drawn.
        Put(before.figure);
        TellObservers({Redraw::None, false, false, false,
                       "Cette valeur donnerait un nombre infini ou indéfini : la figure reste "
                       "comme elle était. Choisissez une valeur plus petite."});
        return false;
    }
    if (change.restart) {
        RestartIteration();
    }
    Generate();
    Record(change, before);
    Tell(change.redraw);
    return true;
}

bool FernOwner::Load(const FernFigure& figure, StepKind kind, const std::string& name,
                     NoView noView) {
    const bool fit = noView == NoView::Fit && !figure.view;
    std::optional<Placed> placed;
    if (figure.view && figure.window) {
        placed = Placed{*figure.view, *figure.window};
    }
    // The fitted or placed view goes into the step with the figure, so that undo takes both
    // back.
    const bool loaded =
        Change({kind, name, {}, Redraw::Erase, true}, [this, &figure, fit, &placed] {
            Put(figure);
            if (fit) {
                ApplyFit();
            } else if (placed) {
                ApplyPlaced(*placed);
            }
        });
    fitted_ = loaded && fit;
    if (loaded) {
        placed_ = placed;
    }
    return loaded;
}

FernView FernOwner::InFrame(const FernView& view, const std::optional<FernWindow>& window) const {
    if (!window || frameWidth_ <= 0 || frameHeight_ <= 0) {
        return view;
    }
    return ViewInPicture(view, *window, frameWidth_, frameHeight_);
}

void FernOwner::ApplyPlaced(const Placed& placed) {
    const FernView view = InFrame(placed.view, placed.window);
    FernModel::scale = view.scale;
    FernModel::panOffset = {view.panX, view.panY};
}

void FernOwner::Reset() {
    Change({StepKind::Reset, "la réinitialisation de la fougère", {}, Redraw::Erase, true}, [this] {
        SetStartFern();
        own_ = 4;
        weights_.clear();
        look_ = FernLook{};
        FernModel::scale = START_VIEW.scale;
        FernModel::panOffset = {START_VIEW.panX, START_VIEW.panY};
    });
}

void FernOwner::Regenerate(Redraw redraw) {
    Generate();
    Tell(redraw);
}

bool FernOwner::SetScale(double scale) {
    if (!(std::isfinite(scale) && scale > 0)) {
        return false;
    }
    StopFollowing();
    FernModel::scale = scale;
    Regenerate(Redraw::Erase);
    return true;
}

bool FernOwner::SetView(double scale, PixelPoint pan) {
    if (!(std::isfinite(scale) && scale > 0)) {
        return false;
    }
    StopFollowing();
    FernModel::scale = scale;
    FernModel::panOffset = pan;
    Regenerate(Redraw::Erase);
    return true;
}

bool FernOwner::ApplyFit() {
    if (frameWidth_ <= 0 || frameHeight_ <= 0) {
        return false;
    }
    const std::optional<FernBox> box = FigureBox(CaptureFern());
    if (!box) {
        return false;
    }
    const FernView view = FitView(*box, frameWidth_, frameHeight_, FRAME_MARGIN, FernModel::scale);
    FernModel::scale = view.scale;
    FernModel::panOffset = {view.panX, view.panY};
    return true;
}

bool FernOwner::FitFigure() {
    if (!ApplyFit()) {
        return false;
    }
    Regenerate(Redraw::Erase);
    placed_.reset();
    fitted_ = true;
    return true;
}

void FernOwner::SetFrameSize(int width, int height) {
    frameWidth_ = width;
    frameHeight_ = height;
    if (!fitted_ && !placed_) {
        return;
    }
    const double scale = FernModel::scale;
    const PixelPoint pan = FernModel::panOffset;
    if (placed_) {
        ApplyPlaced(*placed_);
    } else if (!ApplyFit()) {
        return;
    }
    if (FernModel::scale == scale && FernModel::panOffset == pan) {
        return;
    }
    // The same points as before at the new view: a file opened before the window had its size
    // still draws the table a fresh start draws.
    CMatrix& point = FernModel::point;
    if (point.rows == 2 && point.cols == 1) {
        point.m[0][0] = drawnFromX_;
        point.m[1][0] = drawnFromY_;
    }
    FernModel::fernRandom = drawnFromRandom_;
    Regenerate(Redraw::Erase);
}

void FernOwner::Pan(std::int64_t dx, std::int64_t dy) {
    StopFollowing();
    FernModel::panOffset.x = AddSaturated(FernModel::panOffset.x, dx);
    FernModel::panOffset.y = AddSaturated(FernModel::panOffset.y, dy);
    TellObservers({Redraw::Erase, false, false, false, {}});
}

void FernOwner::Record(const FernChange& change, const FernState& before) {
    const std::int64_t now = Now();
    FernState after = Current();
    const bool held = !heldGesture_.Empty() && !change.gesture.Empty();
    const Gesture gesture = held ? heldGesture_ : change.gesture;
    const bool grows = gestureCanGrow_ && !gesture.Empty() && position_ > 0 &&
                       position_ == steps_.size() && steps_.back().gesture == gesture &&
                       (held || openGesture_ == gesture || now - lastChangeMs_ < GESTURE_PAUSE_MS);
    if (grows) {
        steps_.back().after = std::move(after);
        lastChangeMs_ = now;
        return;
    }
    // A change that leaves the figure as it was (a message the rule does not use, a value that
    // is refused) is no step; a gesture that follows it begins a new one.
    if (SameState(before, after)) {
        return;
    }
    steps_.resize(position_);
    if (held) {
        steps_.push_back({heldKind_, heldName_, gesture, before, std::move(after)});
    } else {
        steps_.push_back({change.kind, change.name, gesture, before, std::move(after)});
    }
    if (steps_.size() > HISTORY_LIMIT) {
        steps_.erase(steps_.begin());
    }
    position_ = steps_.size();
    lastChangeMs_ = now;
    gestureCanGrow_ = !gesture.Empty();
}

void FernOwner::HoldGesture(StepKind kind, const std::string& name, Gesture gesture) {
    heldKind_ = kind;
    heldName_ = name;
    heldGesture_ = gesture;
    gestureCanGrow_ = false;
}

void FernOwner::ReleaseGesture() {
    if (heldGesture_.Empty()) {
        return;
    }
    heldName_.clear();
    heldGesture_ = {};
    gestureCanGrow_ = false;
}

void FernOwner::BeginGesture(Gesture gesture) {
    if (openGesture_ != gesture) {
        gestureCanGrow_ = false;
    }
    openGesture_ = gesture;
}

void FernOwner::EndGesture() {
    openGesture_ = {};
    gestureCanGrow_ = false;
}

std::string FernOwner::UndoName() const {
    return CanUndo() ? steps_[position_ - 1].name : std::string();
}

std::string FernOwner::RedoName() const {
    return CanRedo() ? steps_[position_].name : std::string();
}

std::optional<StepKind> FernOwner::UndoKind() const {
    return CanUndo() ? std::optional<StepKind>(steps_[position_ - 1].kind) : std::nullopt;
}

void FernOwner::Restore(const FernState& state, bool withView) {
    FernFigure figure = state.figure;
    if (!withView) {
        figure.view.reset();
    }
    Put(figure);
    CMatrix& point = FernModel::point;
    if (point.rows == 2 && point.cols == 1) {
        point.m[0][0] = state.pointX;
        point.m[1][0] = state.pointY;
    }
    FernModel::fernRandom = state.random;
}

void FernOwner::Undo() {
    if (!CanUndo()) {
        return;
    }
    StopFollowing();
    const Step& step = steps_[--position_];
    // The view comes back only with a step that changed it (a file that records its own).
    Restore(step.before, step.before.figure.view != step.after.figure.view);
    Generate();
    gestureCanGrow_ = false;
    Tell(Redraw::Erase);
}

void FernOwner::Redo() {
    if (!CanRedo()) {
        return;
    }
    StopFollowing();
    const Step& step = steps_[position_++];
    Restore(step.after, step.before.figure.view != step.after.figure.view);
    Generate();
    gestureCanGrow_ = false;
    Tell(Redraw::Erase);
}

void FernOwner::ClearHistory() {
    heldName_.clear();
    heldGesture_ = {};
    steps_.clear();
    position_ = 0;
    openGesture_ = {};
    gestureCanGrow_ = false;
    TellObservers({Redraw::None, false, true, false, {}});
}
