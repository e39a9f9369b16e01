#include "DensityRenderer.h"

#include <QColor>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "DensityTone.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "HandOver.h"
#include "ModelFigure.h"

namespace {

// Cells handled between two looks at the flag that stops the work.
constexpr std::size_t CELLS_BETWEEN_LOOKS = 16384;
// Counted points of each chain of the view's pictures.
constexpr std::int64_t VIEW_CHAIN_POINTS = std::int64_t{1} << 14;

bool SameColours(const std::vector<DensityColour>& x, const std::vector<DensityColour>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const DensityColour& a, const DensityColour& b) {
                          return a.r == b.r && a.g == b.g && a.b == b.b;
                      });
}

// The picture of width x height pixels 0xAARRGGBB, taking the pixels without a copy.
QImage ToImage(std::vector<std::uint32_t> pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
        return {};
    }
    auto* owned = new std::vector<std::uint32_t>(std::move(pixels));
    return QImage(
        reinterpret_cast<const uchar*>(owned->data()), width, height,
        static_cast<qsizetype>(width) * static_cast<qsizetype>(sizeof(std::uint32_t)),
        QImage::Format_RGB32,
        [](void* data) { delete static_cast<std::vector<std::uint32_t>*>(data); }, owned);
}

// Whether two jobs count the same chains into the same cells: all but their colours' use in
// the tone, which the counts already hold.
bool SameCounting(const DensityJob& a, const DensityJob& b) {
    return a.maps == b.maps && a.bounds == b.bounds && SameColours(a.colours, b.colours) &&
           a.scale == b.scale && a.panX == b.panX && a.panY == b.panY && a.originX == b.originX &&
           a.originY == b.originY && a.width == b.width && a.height == b.height &&
           a.supersample == b.supersample && a.pointsPerChain == b.pointsPerChain;
}

double Quality(const DensityJob& job, std::int64_t chains) {
    const double pixels = static_cast<double>(job.width) * job.height;
    return pixels > 0 ? static_cast<double>(chains) * job.pointsPerChain / pixels : 0.0;
}

}  // namespace

QImage RenderDensityPicture(const FernLook& look, QSize viewSize, int factor, double quality) {
    if (viewSize.isEmpty() || factor < 1) {
        return {};
    }
    FernFigure figure = CaptureFern();
    FernView view = figure.view.value_or(FernView{});
    view.scale *= factor;
    view.panX = ClampToInt32(std::int64_t{view.panX} * factor);
    view.panY = ClampToInt32(std::int64_t{view.panY} * factor);
    figure.view = view;
    DensityRequest request =
        DensityRequestFor(figure, look, viewSize.width() * factor, viewSize.height() * factor);
    request.job.originX = FERN_ORIGIN_X * factor;
    request.job.originY = FERN_ORIGIN_Y * factor;
    request.targetQuality = quality;
    if (!IsRunnable(request.job)) {
        return {};
    }
    const DensityBuffer buffer =
        RunParallel(request.job, 0, TargetChains(request), DensityThreadCount());
    return ToImage(ToneMapSum(std::span<const DensityBuffer>(&buffer, 1), request.tone, nullptr,
                              DensityThreadCount()),
                   request.job.width, request.job.height);
}

bool SameRequest(const DensityRequest& x, const DensityRequest& y) {
    return SameCounting(x.job, y.job) && x.tone == y.tone && x.targetQuality == y.targetQuality;
}

DensityRequest DensityRequestFor(const FernFigure& figure, const FernLook& look, int width,
                                 int height) {
    DensityRequest request;
    request.job = DensityJobFor(figure, figure.view.value_or(FernView{}), width, height);
    for (std::size_t k = 0; k < request.job.colours.size(); ++k) {
        const std::uint32_t rgb = MapRgb(look, static_cast<int>(k));
        request.job.colours[k] = DensityColour::FromRgb8(static_cast<std::uint8_t>(rgb >> 16),
                                                         static_cast<std::uint8_t>(rgb >> 8),
                                                         static_cast<std::uint8_t>(rgb));
    }
    // Short chains, so that a pass stops within a millisecond or two of a change.
    request.job.pointsPerChain = VIEW_CHAIN_POINTS;
    request.tone = look.tone;
    request.targetQuality = look.targetQuality;
    return request;
}

std::int64_t TargetChains(const DensityRequest& request) {
    const std::int64_t points =
        PointsForQuality(request.targetQuality, request.job.width, request.job.height);
    return std::max<std::int64_t>(1, ChainsForPoints(request.job, points));
}

DensityRenderer::DensityRenderer(QObject* parent) : DensityRenderer(Pacing{}, parent) {}

DensityRenderer::DensityRenderer(Pacing pacing, QObject* parent)
    : QObject(parent), pacing_(pacing) {
    // Started once every member is made: the worker uses them.
    worker_ = std::thread([this] { Work(); });
}

DensityRenderer::~DensityRenderer() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        cancel_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void DensityRenderer::Render(const DensityRequest& request) {
    if (request_ && SameRequest(*request_, request)) {
        return;
    }
    request_ = request;
    {
        const std::lock_guard lock(mutex_);
        pending_ = request;
        ++generation_;
        cancel_ = true;
    }
    wake_.notify_all();
}

void DensityRenderer::Stop() {
    request_.reset();
    picture_ = {};
    {
        const std::lock_guard lock(mutex_);
        pending_.reset();
        ++generation_;
        cancel_ = true;
        forget_ = true;
    }
    shownFloor_ = generation_;
    wake_.notify_all();
}

void DensityRenderer::SetPaused(bool paused) {
    {
        const std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void DensityRenderer::customEvent(QEvent* event) {
    if (!RunCall(event)) {
        QObject::customEvent(event);
    }
}

void DensityRenderer::Take(const DensityPicture& picture) {
    // generation_ is written on this thread only: reading it here needs no lock. A picture of
    // a request older than the one shown, or of one before a Stop, never comes back.
    if (picture.generation < shownFloor_ || picture.generation > generation_) {
        return;
    }
    shownFloor_ = picture.generation;
    picture_ = picture;
    ++picturesShown_;
    emit pictureChanged();
}

void DensityRenderer::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        waiting_ = true;
        wake_.wait(lock, [this] { return quit_.load() || forget_ || (pending_ && !paused_); });
        waiting_ = false;
        if (quit_) {
            return;
        }
        if (forget_) {
            // Stopped: the counts and the threads' cells are given back.
            forget_ = false;
            lock.unlock();
            counts_ = DensityBuffer{};
            counted_.reset();
            workspace_.Release();
            lock.lock();
            continue;
        }
        const DensityRequest request = std::move(*pending_);
        pending_.reset();
        const std::uint64_t generation = generation_;
        cancel_ = false;
        lock.unlock();
        Refine(request, generation);
        lock.lock();
    }
}

bool DensityRenderer::WaitWhilePaused() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    wake_.wait(lock, [this] { return !paused_ || quit_.load() || cancel_.load(); });
    waiting_ = false;
    return !quit_ && !cancel_;
}

namespace {

// A job with nothing to count shows the background alone, where there is a picture at all.
DensityPicture BackgroundPicture(const DensityRequest& request) {
    const DensityJob& job = request.job;
    DensityPicture picture;
    if (job.width > 0 && job.height > 0 && job.width <= MAX_DENSITY_SIDE &&
        job.height <= MAX_DENSITY_SIDE) {
        picture.image = QImage(job.width, job.height, QImage::Format_RGB32);
        picture.image.fill(QColor::fromRgb(request.tone.background));
    }
    picture.final = true;
    return picture;
}

}  // namespace

void DensityRenderer::Post(DensityPicture picture, std::uint64_t generation) {
    picture.generation = generation;
    PostCall(this, [this, picture = std::move(picture)] { Take(picture); });
}

bool DensityRenderer::ClearCounts(const DensityJob& job) {
    counted_.reset();
    if (counts_.width != job.CellWidth() || counts_.height != job.CellHeight()) {
        counts_ = DensityBuffer::For(job);
    } else {
        // Zeroed a part at a time, so that the renderer's end is not held up; another request
        // does not stop it, as the frame that follows is never cut short.
        for (std::size_t from = 0; from < counts_.cells.size(); from += CELLS_BETWEEN_LOOKS) {
            if (quit_) {
                return false;
            }
            const std::size_t to = std::min(counts_.cells.size(), from + CELLS_BETWEEN_LOOKS);
            std::fill(counts_.cells.begin() + static_cast<std::ptrdiff_t>(from),
                      counts_.cells.begin() + static_cast<std::ptrdiff_t>(to), DensityCell{});
        }
        counts_.chains = 0;
        counts_.points = 0;
    }
    counted_ = job;
    countStart_ = std::chrono::steady_clock::now();
    return true;
}

DensityPicture DensityRenderer::TonedCounts(const DensityRequest& request,
                                            const std::atomic<bool>& cancel, int threads) const {
    DensityPicture picture;
    std::vector<std::uint32_t> pixels =
        ToneMapSum(std::span<const DensityBuffer>(&counts_, 1), request.tone, &cancel, threads);
    if (pixels.empty()) {
        return picture;
    }
    picture.image = ToImage(std::move(pixels), request.job.width, request.job.height);
    picture.chains = counts_.chains;
    picture.quality = Quality(request.job, counts_.chains);
    return picture;
}

void DensityRenderer::Refine(const DensityRequest& request, std::uint64_t generation) {
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    const DensityJob& job = request.job;
    if (!IsRunnable(job) || job.supersample != 1) {
        counted_.reset();
        Post(BackgroundPicture(request), generation);
        return;
    }
    const std::int64_t target = TargetChains(request);
    const int threads = pacing_.threads > 0 ? pacing_.threads : DensityThreadCount();
    const bool kept =
        counted_ && SameCounting(*counted_, job) && counts_.chains <= target && counts_.chains > 0;
    const auto timeUp = [&] {
        return std::chrono::duration<double>(Clock::now() - countStart_).count() >=
               pacing_.timeLimitSeconds;
    };
    std::int64_t passPoints = std::max<std::int64_t>(1, pacing_.firstPassPoints);
    if (kept) {
        // Only the tone changed: the counts in the new tone at once, then on from there.
        DensityPicture picture = TonedCounts(request, quit_, threads);
        if (picture.image.isNull()) {
            return;
        }
        picture.final = counts_.chains >= target || timeUp();
        const bool final = picture.final;
        Post(std::move(picture), generation);
        if (final) {
            workspace_.Release();
            return;
        }
        passPoints = std::min(pacing_.mostPassPoints, counts_.points);
    } else {
        const auto clearStart = Clock::now();
        if (!ClearCounts(job)) {
            return;
        }
        frameOverheadMs_ = Ms(Clock::now() - clearStart).count();
        if (pacing_.frameMs > 0 && pointsPerSecond_ > 0) {
            // A frame's worth: what the last passes' rate counts in the frame's time that the
            // clearing and the tone map leave, at least a quarter of the frame.
            const double ms = std::max(pacing_.frameMs * 0.25, pacing_.frameMs - frameOverheadMs_);
            passPoints = static_cast<std::int64_t>(pointsPerSecond_ * ms / 1000.0);
        }
    }
    // The first pass of new counts is a frame that nothing but the renderer's end cuts short.
    bool frame = !kept;
    while (counts_.chains < target) {
        if (!frame && !WaitWhilePaused()) {
            return;
        }
        const std::int64_t chains =
            std::clamp<std::int64_t>(ChainsForPoints(job, std::max<std::int64_t>(1, passPoints)), 1,
                                     target - counts_.chains);
        const auto passStart = Clock::now();
        const std::int64_t ran =
            RunParallel(job, counts_.chains, chains, threads, counts_, workspace_,
                        DensityControl{frame ? &quit_ : &cancel_, nullptr});
        const double passSeconds = std::chrono::duration<double>(Clock::now() - passStart).count();
        if (ran < chains) {
            // Stopped between chains: the counts hold whole chains from the first on, which
            // the next request may keep.
            return;
        }
        if (passSeconds > 0) {
            const double rate = static_cast<double>(ran * job.pointsPerChain) / passSeconds;
            pointsPerSecond_ = pointsPerSecond_ > 0 ? 0.5 * (pointsPerSecond_ + rate) : rate;
        }
        const auto toneStart = Clock::now();
        DensityPicture picture = TonedCounts(request, frame ? quit_ : cancel_, threads);
        if (picture.image.isNull()) {
            return;
        }
        if (frame) {
            frameOverheadMs_ += Ms(Clock::now() - toneStart).count();
        }
        picture.final = counts_.chains >= target || timeUp();
        const bool final = picture.final;
        Post(std::move(picture), generation);
        if (final) {
            // At rest the threads' cells are given back; the counts stay for a tone edit.
            workspace_.Release();
            return;
        }
        frame = false;
        passPoints = std::min<std::int64_t>(
            pacing_.mostPassPoints,
            static_cast<std::int64_t>(static_cast<double>(passPoints) * pacing_.growth));
    }
}
