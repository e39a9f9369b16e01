#include "DensityRenderer.h"

#include <QColor>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

#include "FernModel.h"
#include "FernOwner.h"
#include "HandOver.h"
#include "ModelFigure.h"

namespace {

// The preview's picture is at most this many pixels.
constexpr std::int64_t PREVIEW_CELLS = 200000;
// The cells of all the threads' buffers together take at most this, unless one alone takes more.
constexpr std::size_t MOST_BUFFER_BYTES = std::size_t{512} << 20;
// Chains a thread takes at a time: few enough that the threads end a pass close together.
constexpr std::int64_t CHAINS_PER_TAKE = 4;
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

// Sets every cell of the buffer to zero, a part at a time; false, with the buffer partly set,
// when `cancel` is raised meanwhile.
bool Clear(DensityBuffer& buffer, const std::atomic<bool>& cancel) {
    buffer.chains = 0;
    for (std::size_t from = 0; from < buffer.cells.size(); from += CELLS_BETWEEN_LOOKS) {
        if (cancel) {
            return false;
        }
        const std::size_t to = std::min(buffer.cells.size(), from + CELLS_BETWEEN_LOOKS);
        std::fill(buffer.cells.begin() + static_cast<std::ptrdiff_t>(from),
                  buffer.cells.begin() + static_cast<std::ptrdiff_t>(to), DensityCell{});
    }
    return true;
}

// The picture of `small` pixels enlarged to width x height, each pixel taken from the nearest.
QImage Enlarged(const std::vector<std::uint32_t>& small, int smallWidth, int smallHeight, int width,
                int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull() || small.size() != static_cast<std::size_t>(smallWidth) * smallHeight) {
        return {};
    }
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] =
            std::min(smallWidth - 1, static_cast<int>(std::int64_t{x} * smallWidth / width));
    }
    for (int y = 0; y < height; ++y) {
        const int from =
            std::min(smallHeight - 1, static_cast<int>(std::int64_t{y} * smallHeight / height));
        const std::uint32_t* source = small.data() + static_cast<std::size_t>(from) * smallWidth;
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = source[columns[static_cast<std::size_t>(x)]];
        }
    }
    return image;
}

QImage ToImage(const std::vector<std::uint32_t>& pixels, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull() || pixels.size() != static_cast<std::size_t>(width) * height) {
        return {};
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), pixels.data() + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    }
    return image;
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
    return ToImage(ToneMapSum(std::span<const DensityBuffer>(&buffer, 1), request.tone),
                   request.job.width, request.job.height);
}

bool SameRequest(const DensityRequest& x, const DensityRequest& y) {
    const DensityJob& a = x.job;
    const DensityJob& b = y.job;
    return a.maps == b.maps && a.bounds == b.bounds && SameColours(a.colours, b.colours) &&
           a.scale == b.scale && a.panX == b.panX && a.panY == b.panY && a.originX == b.originX &&
           a.originY == b.originY && a.width == b.width && a.height == b.height &&
           a.supersample == b.supersample && a.pointsPerChain == b.pointsPerChain &&
           x.tone == y.tone && x.targetQuality == y.targetQuality;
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
    : QObject(parent), pacing_(pacing), worker_([this] { Work(); }) {}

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
        wake_.wait(lock, [this] { return quit_.load() || (pending_ && !paused_); });
        waiting_ = false;
        if (quit_) {
            return;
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

DensityJob PreviewJob(const DensityJob& job) {
    // The smallest reduction that brings the picture within PREVIEW_CELLS.
    int factor = 1;
    while (static_cast<std::int64_t>(job.width / factor) * (job.height / factor) > PREVIEW_CELLS) {
        ++factor;
    }
    DensityJob preview = job;
    preview.width = std::max(1, (job.width + factor - 1) / factor);
    preview.height = std::max(1, (job.height + factor - 1) / factor);
    preview.scale = job.scale / factor;
    preview.originX = job.originX / factor;
    preview.originY = job.originY / factor;
    preview.panX = job.panX / factor;
    preview.panY = job.panY / factor;
    preview.supersample = 1;
    return preview;
}

int DensityRenderer::Threads(const DensityJob& job) const {
    const int wanted = pacing_.threads > 0 ? pacing_.threads : DensityThreadCount();
    // Each thread counts into a whole picture's cells of its own: no more threads than fit in
    // MOST_BUFFER_BYTES.
    const std::size_t bytes =
        static_cast<std::size_t>(job.CellWidth()) * job.CellHeight() * sizeof(DensityCell);
    const auto fit = static_cast<std::int64_t>(MOST_BUFFER_BYTES / std::max<std::size_t>(bytes, 1));
    return static_cast<int>(std::clamp<std::int64_t>(fit, 1, std::max(1, wanted)));
}

bool DensityRenderer::CountPass(const DensityJob& job, std::int64_t firstChain,
                                std::int64_t chains) {
    // Each thread takes the next few chains until none are left, into its own buffer.
    std::atomic<std::int64_t> next{firstChain};
    const std::int64_t end = firstChain + chains;
    const auto count = [&](DensityBuffer& buffer) {
        for (;;) {
            const std::int64_t from = next.fetch_add(CHAINS_PER_TAKE);
            if (from >= end || cancel_) {
                return;
            }
            Accumulate(job, from, std::min(CHAINS_PER_TAKE, end - from), buffer, &cancel_);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < counts_.size(); ++t) {
        helpers.emplace_back([&, t] { count(counts_[t]); });
    }
    count(counts_.front());
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return !cancel_;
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

bool DensityRenderer::Preview(const DensityRequest& request, std::uint64_t generation) {
    const DensityJob& job = request.job;
    // A smaller picture first, counted on this thread alone into a buffer kept from one
    // request to the next, then shown enlarged: the first picture of a change comes within
    // a frame. It takes a few milliseconds and is never cut short, so that a flood of
    // changes still shows a picture of each change the thread gets to.
    // In a flood of changes, at most one preview a frame: the window's thread, which
    // handles the changes, keeps its share of the processor.
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, lastPreview_ + std::chrono::milliseconds(pacing_.settleMs),
                             [this] { return quit_.load(); })) {
            return false;
        }
    }
    if (cancel_) {
        return false;
    }
    lastPreview_ = std::chrono::steady_clock::now();
    const DensityJob small = PreviewJob(job);
    if (preview_.width != small.width || preview_.height != small.height) {
        preview_ = DensityBuffer::For(small);
    } else {
        std::fill(preview_.cells.begin(), preview_.cells.end(), DensityCell{});
        preview_.chains = 0;
    }
    const std::int64_t chains = std::max<std::int64_t>(
        1, ChainsForPoints(small, std::max<std::int64_t>(1, pacing_.firstPassPoints)));
    Accumulate(small, 0, chains, preview_);
    const std::vector<std::uint32_t> pixels =
        ToneMapSum(std::span<const DensityBuffer>(&preview_, 1), request.tone);
    DensityPicture picture;
    picture.image = Enlarged(pixels, small.width, small.height, job.width, job.height);
    picture.chains = 0;
    Post(std::move(picture), generation);
    // Changes often come in a flood (a knob turned, a drag): the whole picture begins once
    // they pause for a frame.
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(pacing_.settleMs),
                           [this] { return quit_.load() || cancel_.load(); });
}

bool DensityRenderer::ClearCounts(const DensityJob& job) {
    // The counts of every thread, kept from one request to the next and set to zero here.
    counts_.resize(static_cast<std::size_t>(Threads(job)));
    for (DensityBuffer& counts : counts_) {
        if (counts.width != job.CellWidth() || counts.height != job.CellHeight()) {
            counts = DensityBuffer::For(job);
        } else if (!Clear(counts, cancel_)) {
            return false;
        }
    }
    return true;
}

void DensityRenderer::Refine(const DensityRequest& request, std::uint64_t generation) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const DensityJob& job = request.job;
    if (!IsRunnable(job) || job.supersample != 1) {
        Post(BackgroundPicture(request), generation);
        return;
    }
    const std::int64_t target = TargetChains(request);
    if (pacing_.preview && !Preview(request, generation)) {
        return;
    }
    if (!ClearCounts(job)) {
        return;
    }
    std::int64_t done = 0;
    std::int64_t passPoints = std::max<std::int64_t>(1, pacing_.firstPassPoints);
    while (done < target) {
        if (!WaitWhilePaused()) {
            return;
        }
        const std::int64_t chains =
            std::clamp<std::int64_t>(ChainsForPoints(job, passPoints), 1, target - done);
        if (!CountPass(job, done, chains)) {
            return;
        }
        done += chains;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        DensityPicture picture;
        const std::vector<std::uint32_t> pixels = ToneMapSum(counts_, request.tone, &cancel_);
        if (cancel_) {
            return;
        }
        picture.image = ToImage(pixels, job.width, job.height);
        picture.chains = done;
        picture.quality = Quality(job, done);
        picture.final = done >= target || seconds >= pacing_.timeLimitSeconds;
        const bool final = picture.final;
        Post(std::move(picture), generation);
        if (final) {
            return;
        }
        passPoints = std::min<std::int64_t>(
            pacing_.mostPassPoints,
            static_cast<std::int64_t>(static_cast<double>(passPoints) * pacing_.growth));
        passPoints = std::max<std::int64_t>(passPoints, 1);
    }
}
