#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "FernDensity.h"
#include "FernLook.h"

class QEvent;

// What a density picture is made of: the chains to run and how their counts become a picture.
struct DensityRequest {
    DensityJob job;
    ToneSettings tone;
    double targetQuality = DEFAULT_TARGET_QUALITY;  // points per pixel
};

bool SameRequest(const DensityRequest& x, const DensityRequest& y);

// The request for a figure (its view, or the default one) and its look, for a picture of
// width x height pixels, each map in its colour, in chains of 16384 points.
DensityRequest DensityRequestFor(const FernFigure& figure, const FernLook& look, int width,
                                 int height);

// The chains of a request that reach its target quality: at least one.
std::int64_t TargetChains(const DensityRequest& request);

// A picture a density renderer made: the tone-mapped counts of chains 0 .. chains - 1.
struct DensityPicture {
    QImage image;
    std::int64_t chains = 0;
    double quality = 0;            // points per pixel
    bool final = false;            // the last of its request: the target, or the time limit
    std::uint64_t generation = 0;  // of the request it shows
};

// The density picture of the model's figure in `look` as a view of `viewSize` shows it, drawn
// `factor` times as large (its scale, origin and pan too) at `quality` points per pixel, on
// every core, here and now; null when it cannot be made (an empty size, too large a picture).
QImage RenderDensityPicture(const FernLook& look, QSize viewSize, int factor, double quality);

// Refines the picture of a request on a thread of its own, always at the request's full size.
// The counts are kept from one request to the next in one buffer, counted in passes by
// RunParallel on `threads` threads with a workspace that is kept too, so that a pass neither
// allocates nor clears the threads' cells.
//
// The first pass of a new request is a frame's worth of points: as many as the rate measured
// over the last passes counts in `frameMs`, less the time the last frame took to clear the
// counts and tone-map them. It is never cut short, so that a flood of requests (a knob turned,
// a morph, a drag) still shows a full-size picture of every request the worker gets to, about
// one a frame. Then, while no other request comes, the picture refines in passes each
// counting `growth` times the points of the one before, up to mostPassPoints, each handing the
// tone-mapped picture to the thread the renderer lives on. The last pass stops at the chains of
// the target quality, so the final picture is the same, byte for byte, whatever the threads and
// the passes; a time limit, counted from the first pass of the counts, ends the refinement
// sooner. Then the thread frees the threads' cells, keeps the counts, waits for the next request
// and takes no processor time.
//
// A request that differs from the one counted only in its tone (or its target, when the counts
// do not pass it) keeps the counts: their picture in the new tone is posted at once, and the
// refinement goes on from the chains already counted. Any other request replaces the one being
// worked on: the pass under way stops between chains and the counts start again. A picture never
// replaces one of a newer request, and none that was on its way comes after Stop. Nothing here
// ever waits for the worker but the destructor, which stops it first.
class DensityRenderer : public QObject {
    Q_OBJECT

public:
    struct Pacing {
        // The time a first pass is given; 0: the first pass counts firstPassPoints.
        int frameMs = 14;
        // The first pass's points before any rate was measured.
        std::int64_t firstPassPoints = 250000;
        double growth = 2.0;
        std::int64_t mostPassPoints = std::int64_t{1} << 26;
        double timeLimitSeconds = 60.0;
        int threads = 0;  // 0: DensityThreadCount()
    };

    explicit DensityRenderer(QObject* parent = nullptr);
    explicit DensityRenderer(Pacing pacing, QObject* parent = nullptr);
    ~DensityRenderer() override;
    DensityRenderer(const DensityRenderer&) = delete;
    DensityRenderer& operator=(const DensityRenderer&) = delete;

    // Starts on `request`, unless it is the one being worked on or finished.
    void Render(const DensityRequest& request);
    // Forgets the request: the work stops, no picture of it comes any more and the counts are
    // freed.
    void Stop();
    // While paused, no pass begins; the one under way ends and shows.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }

    // The newest picture of the newest request; null before its first.
    const DensityPicture& Picture() const { return picture_; }
    // Whether the newest request's final picture has come (or there is no request).
    bool Resting() const { return !request_ || (picture_.final && ShowsNewest()); }
    // Whether the picture shown is one of the newest request.
    bool ShowsNewest() const { return picture_.generation == generation_; }
    // Pictures taken since the renderer was made, stale ones left out.
    std::int64_t PicturesShown() const { return picturesShown_; }
    // Whether the worker sleeps, waiting for a request or for the pause to end: it runs no pass
    // and takes no processor time. Pictures it sent before may still be on their way.
    bool WorkerWaiting() const { return waiting_.load(); }

signals:
    // A new picture of the newest request.
    void pictureChanged();

protected:
    void customEvent(QEvent* event) override;

private:
    void Work();
    // Runs the passes of one request; returns when it is done, replaced or stopped.
    void Refine(const DensityRequest& request, std::uint64_t generation);
    // Hands a picture of the request `generation` to the renderer's thread.
    void Post(DensityPicture picture, std::uint64_t generation);
    // Sets the counts to zero, sized for the job; false when the renderer goes meanwhile.
    bool ClearCounts(const DensityJob& job);
    // Between passes while paused: false when the request was replaced or the renderer goes.
    bool WaitWhilePaused();
    // The picture of the counts in `tone`; a null image when `cancel` is raised meanwhile.
    DensityPicture TonedCounts(const DensityRequest& request, const std::atomic<bool>& cancel,
                               int threads) const;
    void Take(const DensityPicture& picture);

    const Pacing pacing_;
    // The worker's side, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<DensityRequest> pending_;
    std::uint64_t generation_ = 0;  // written under mutex_ on the renderer's thread only
    bool paused_ = false;
    bool forget_ = false;            // Stop was called: the worker frees the counts
    std::atomic<bool> quit_{false};  // set under mutex_, and atomic so that no read races it
    std::atomic<bool> cancel_{false};
    std::atomic<bool> waiting_{false};
    std::thread worker_;
    // The renderer's thread's side.
    std::optional<DensityRequest> request_;
    DensityPicture picture_;
    std::int64_t picturesShown_ = 0;
    std::uint64_t shownFloor_ = 0;  // pictures of older requests are not taken
    // The worker's: the counts of chains 0 .. counts_.chains - 1 of counted_, kept between
    // requests, the threads' cells and the timings that size a frame's pass.
    DensityBuffer counts_;
    std::optional<DensityJob> counted_;
    std::chrono::steady_clock::time_point countStart_;
    DensityWorkspace workspace_;
    double pointsPerSecond_ = 0;  // of the last passes, 0 before the first
    double frameOverheadMs_ = 0;  // clearing and tone-mapping the last frame
};
