#pragma once

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "FernDensity.h"
#include "FernFile.h"
#include "FernLook.h"

// A density picture to draw: the figure's maps, its view and its look copied when it is asked
// for, so that the drawing, on another thread, never reads the model.
struct DensityPictureRequest {
    DensityJob job;
    std::int64_t chains = 0;
    int threads = 1;
    ToneSettings tone;
};

// The qualities an export offers, in points per pixel: a picture to keep, a finer one, one for
// print.
constexpr double EXPORT_QUALITIES[] = {300.0, 1000.0, 4000.0};
// Unless the look sets its supersampling, pictures of at most this many pixels count 2 x 2 cells
// a pixel, which smooths their edges; larger ones count one cell a pixel and stay within memory.
constexpr std::int64_t SUPERSAMPLED_PIXELS = std::int64_t{1} << 22;

// The request for `figure` (its maps, bounds and view) in `look`'s colours and tone: a picture
// of `size` pixels showing the view `factor` times as large about the same origin (factor 1: the
// view as it is, in a picture of any size), at `quality` points per pixel on
// DensityThreadCount() threads.
DensityPictureRequest DensityPictureFor(const FernFigure& figure, const FernLook& look, QSize size,
                                        int factor, double quality);

// Caps the request at about `maxPoints` counted points (whole chains, at least the points asked
// for when the cap is below one chain): a large picture gets fewer points a pixel and is drawn
// in a bounded time, as a thumbnail must be. A capped picture counts one cell a pixel: at the few
// points a pixel a cap leaves, 2 x 2 cells add noise and memory, not smoothness. A request within
// the cap is left as it is.
void CapDensityPoints(DensityPictureRequest& request, std::int64_t maxPoints);

// How a density picture is written: a format Qt writes ("PNG", "JPEG", "BMP") or "EXR"
// (OpenEXR), and its bits a channel: 8; 16 for PNG; 16 (half floats) or 32 (floats) for EXR.
struct PictureEncoding {
    QByteArray format;
    int depth = 8;
};
// The depths `format` is written in, its default first: 8 and 16 for PNG, 16 and 32 for EXR, 8
// for the others.
std::vector<int> DepthsFor(const QByteArray& format);
// `depth` when `format` is written in it, else the format's default.
int FittingDepth(const QByteArray& format, int depth);

// The request's picture encoded as `encoding` asks, or why it cannot be drawn, in French.
// Nothing, and no reason, when the control cancels it. The deeper pictures are written from the
// tone-mapped values before their rounding to bytes: a 16-bit PNG channel is round(v * 65535),
// an OpenEXR channel the value itself (in half floats, the nearest that rounds to the same
// byte), and every one rounds (floor(v * 255 + 0.5)) to the 8-bit picture's byte.
struct EncodedPicture {
    QByteArray bytes;
    QString error;
};
EncodedPicture DrawDensityPicture(const DensityPictureRequest& request,
                                  const PictureEncoding& encoding, DensityControl control = {});
// The 8-bit picture in `format` ("PNG", "JPEG", "BMP").
EncodedPicture DrawDensityPicture(const DensityPictureRequest& request, const char* format,
                                  DensityControl control = {});

// A density export running on a thread of its own: the picture is drawn, encoded and written
// whole (a temporary file renamed into place), unless it is cancelled first, which writes
// nothing. `done` runs on the thread that made the export, once, at the end; the export may be
// deleted then (with deleteLater) or at any time, which cancels it and waits for its thread.
class DensityExport final : public QObject {
public:
    struct Outcome {
        QString path;
        QString error;  // in French; empty when the file was written or nothing was asked
        bool cancelled = false;
    };
    using Done = std::function<void(const Outcome&)>;

    DensityExport(DensityPictureRequest request, QString path, PictureEncoding encoding, Done done,
                  QObject* parent = nullptr);
    ~DensityExport() override;
    DensityExport(const DensityExport&) = delete;
    DensityExport& operator=(const DensityExport&) = delete;

    // Asks the thread to stop; the outcome says whether it did before the file was written.
    void Cancel();
    // The share of the chains drawn, 0 to 1.
    double Progress() const;
    bool Finished() const { return finished_; }

protected:
    void customEvent(QEvent* event) override;

private:
    void Run();

    const DensityPictureRequest request_;
    const QString path_;
    const PictureEncoding encoding_;
    Done done_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::int64_t> chainsDone_{0};
    bool finished_ = false;
    std::thread worker_;
};
