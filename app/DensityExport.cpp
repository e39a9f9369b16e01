/*
 * Builds a density-picture request from a fern figure and its look, draws it, encodes it, and for
 * an export does all of this on a worker thread. DensityPictureFor copies the maps, view, colours
 * and tone into the request, and CapDensityPoints may then lower its chains. DrawDensityPicture
 * uses FittingDepth to choose a path: 8 bits go through RenderDensity and QImageWriter, and deeper
 * pictures go through RenderDensityLinear, then a 16-bit QImage or EncodeExr. DensityExport starts
 * its thread in its constructor. That thread shares cancel_ and chainsDone_ with the owner's
 * thread, and it returns its outcome through PostCall, which joins the thread before done runs.
 */
#include "DensityExport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRgba64>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "DensityRender.h"
#include "DensityTone.h"
#include "ExrPicture.h"
#include "FernModel.h"
#include "FileAccess.h"
#include "HandOver.h"

DensityPictureRequest DensityPictureFor(const FernFigure& figure, const FernLook& look, QSize size,
                                        int factor, double quality) {
    // A figure with no view of its own is drawn in a default FernView. Scale, pan and origin are
    // all multiplied by factor, so the larger picture shows the same region about the same origin:
    // factor 2 turns a scale of 100 and a pan of 10 into 200 and 20.
    const FernView view = figure.view.value_or(FernView{});
    DensityPictureRequest request;
    request.job = DensityJobFor(figure, view, size.width(), size.height());
    request.job.scale = view.scale * factor;
    request.job.panX = view.panX * factor;
    request.job.panY = view.panY * factor;
    request.job.originX = FERN_ORIGIN_X * factor;
    request.job.originY = FERN_ORIGIN_Y * factor;
    // The product is taken in 64 bits. For example, 1920 × 1080 = 2,073,600 pixels is at most
    // SUPERSAMPLED_PIXELS (4,194,304), so it asks for 2; 4096 × 2160 = 8,847,360 pixels asks for
    // 1.
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    // The look's supersampling, else 2 x 2 cells a pixel up to SUPERSAMPLED_PIXELS pixels.
    const int wanted =
        look.tone.supersample > 0 ? look.tone.supersample : (pixels <= SUPERSAMPLED_PIXELS ? 2 : 1);
    // The wanted supersampling goes through FittingSupersample, whose result is what the job
    // keeps.
    request.job.supersample = FittingSupersample(size.width(), size.height(), wanted);
    for (std::size_t k = 0; k < request.job.colours.size(); ++k) {
        // MapRgb packs a colour as 0xRRGGBB, and each byte is taken by shifting and truncating to
        // 8 bits: 0x336699 gives 0x33, 0x66 and 0x99.
        const std::uint32_t rgb = MapRgb(look, static_cast<int>(k));
        request.job.colours[k] = DensityColour::FromRgb8(static_cast<std::uint8_t>(rgb >> 16),
                                                         static_cast<std::uint8_t>(rgb >> 8),
                                                         static_cast<std::uint8_t>(rgb));
    }
    request.tone = look.tone;
    request.threads = DensityThreadCount();
    // The quality, in points per pixel, becomes a point total for the whole picture, which is then
    // turned into whole chains for this job.
    request.chains =
        ChainsForPoints(request.job, PointsForQuality(quality, size.width(), size.height()));
    return request;
}

// The cap only ever lowers chains. When it does, supersampling drops to 1 as well, and a cap at or
// above the request leaves both unchanged.
void CapDensityPoints(DensityPictureRequest& request, std::int64_t maxPoints) {
    const std::int64_t chains = ChainsForPoints(request.job, maxPoints);
    if (chains < request.chains) {
        request.chains = chains;
        request.job.supersample = 1;
    }
}

std::vector<int> DepthsFor(const QByteArray& format) {
    if (format == "PNG") {
        return {8, 16};
    }
    if (format == "EXR") {
        return {16, 32};
    }
    return {8};
}

int FittingDepth(const QByteArray& format, int depth) {
    const std::vector<int> depths = DepthsFor(format);
    // A depth the format does not take falls back to its default, the first entry: ("PNG", 32)
    // gives 8, ("EXR", 8) gives 16 and ("JPEG", 16) gives 8.
    return std::find(depths.begin(), depths.end(), depth) != depths.end() ? depth : depths.front();
}

namespace {

QString NoMemoryReason(const DensityJob& job) {
    return QStringLiteral(
               "l'image de %1 × %2 pixels ne tient pas en mémoire ; choisissez une taille plus "
               "petite")
        .arg(job.width)
        .arg(job.height);
}

QString TooLargeReason(const DensityJob& job) {
    return QStringLiteral(
               "l'image de %1 × %2 pixels est trop grande pour le rendu en densité (%3 millions "
               "de pixels au plus) ; choisissez une taille plus petite")
        .arg(job.width)
        .arg(job.height)
        .arg(MAX_DENSITY_CELLS / 1000000);
}

bool Cancelled(DensityControl control) {
    // A control with no cancel flag never counts as cancelled.
    return control.cancel != nullptr && control.cancel->load();
}

EncodedPicture Encode(const QImage& image, const char* format) {
    EncodedPicture encoded;
    QBuffer buffer(&encoded.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        // On failure the partly written bytes are dropped, so an error never comes back with a
        // picture.
        encoded.bytes.clear();
        encoded.error = writer.errorString() + QStringLiteral(" ; choisissez un autre format");
    }
    return encoded;
}

// A 16-bit channel: round(v * 65535). Its rounding to 8 bits gives the 8-bit picture's byte, as
// the boundaries between bytes, (k + 0.5) / 255, fall half-way between 16-bit values.
quint16 Channel16(float value) {
    return static_cast<quint16>(std::lround(static_cast<double>(PictureChannel(value)) * 65535.0));
}

// The picture at 16 bits a channel, opaque; a null image when it does not fit in memory.
QImage Picture16(const LinearPicture& picture) {
    // RGBX64 keeps alpha fixed and opaque. The image is null when its buffer cannot be allocated,
    // and the caller reports that as lack of memory.
    QImage image(picture.width, picture.height, QImage::Format_RGBX64);
    if (image.isNull()) {
        return image;
    }
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        // The row offset is computed in size_t, 3 floats a pixel, so width × height × 3 does not
        // overflow int on large pictures.
        const float* values = picture.rgb.data() + std::size_t{3} *
                                                       static_cast<std::size_t>(picture.width) *
                                                       static_cast<std::size_t>(y);
        for (int x = 0; x < picture.width; ++x, values += 3) {
            line[x] = QRgba64::fromRgba64(Channel16(values[0]), Channel16(values[1]),
                                          Channel16(values[2]), 0xFFFF);
        }
    }
    return image;
}

EncodedPicture DrawDeepPicture(const DensityPictureRequest& request,
                               const PictureEncoding& encoding, DensityControl control) {
    const DensityJob& job = request.job;
    try {
        LinearPicture picture =
            RenderDensityLinear(job, request.chains, request.threads, request.tone, control);
        // Cancellation is checked before the empty-picture test, so a cancelled drawing returns
        // nothing, not a size error.
        if (Cancelled(control)) {
            return {};
        }
        // An empty buffer from the renderer that was not cancelled means the job has more cells
        // than it draws.
        if (picture.rgb.empty()) {
            return {{}, TooLargeReason(job)};
        }
        // OpenEXR is written from the float values directly, with no QImage. Depth 32 asks for
        // floats, and anything else asks for half floats.
        if (encoding.format == "EXR") {
            std::string reason;
            const std::string bytes = EncodeExr(
                picture, encoding.depth == 32 ? ExrPrecision::Float : ExrPrecision::Half, &reason);
            if (bytes.empty()) {
                return {{},
                        QStringLiteral("l'image OpenEXR n'a pas pu être codée (%1) ; choisissez "
                                       "un autre format")
                            .arg(QString::fromStdString(reason))};
            }
            return {QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), {}};
        }
        const QImage image = Picture16(picture);
        if (image.isNull()) {
            return {{}, NoMemoryReason(job)};
        }
        // The float buffer is freed before encoding, so it is not held in memory while the encoder
        // runs.
        picture = {};
        return Encode(image, encoding.format.constData());
    } catch (const std::bad_alloc&) {
        return {{}, NoMemoryReason(job)};
    }
}

}  // namespace

EncodedPicture DrawDensityPicture(const DensityPictureRequest& request,
                                  const PictureEncoding& encoding, DensityControl control) {
    // The depth is fitted before the choice: PNG at 16 and any EXR go to the deep path, while JPEG
    // asked at 16 is fitted to 8 and takes the 8-bit path.
    const PictureEncoding fitting{encoding.format, FittingDepth(encoding.format, encoding.depth)};
    if (fitting.depth > 8) {
        return DrawDeepPicture(request, fitting, control);
    }
    return DrawDensityPicture(request, encoding.format.constData(), control);
}

EncodedPicture DrawDensityPicture(const DensityPictureRequest& request, const char* format,
                                  DensityControl control) {
    const DensityJob& job = request.job;
    std::vector<std::uint32_t> picture;
    try {
        // Only the rendering is inside the try. Encoding below wraps the picture's own buffer.
        picture = RenderDensity(job, request.chains, request.threads, request.tone, control);
    } catch (const std::bad_alloc&) {
        return {{}, NoMemoryReason(job)};
    }
    if (Cancelled(control)) {
        return {};
    }
    if (picture.empty()) {
        return {{}, TooLargeReason(job)};
    }
    // The image reads the picture's own pixels, 0xFFRRGGBB, without a copy.
    const QImage image(reinterpret_cast<const uchar*>(picture.data()), job.width, job.height,
                       static_cast<qsizetype>(job.width) * 4, QImage::Format_RGB32);
    // The image borrows picture's storage, so Encode must finish before picture goes out of scope
    // at the return.
    return Encode(image, format);
}

DensityExport::DensityExport(DensityPictureRequest request, QString path, PictureEncoding encoding,
                             Done done, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      path_(std::move(path)),
      encoding_(std::move(encoding)),
      done_(std::move(done)) {
    // The thread is started in the constructor body, after every member it reads (request_, path_,
    // encoding_, cancel_, chainsDone_) has been initialised.
    worker_ = std::thread([this] { Run(); });
}

DensityExport::~DensityExport() {
    // Raising the cancel flag first lets the drawing stop early, so the join does not wait for a
    // whole picture. When the posted closure has already joined, joinable is false and nothing
    // waits.
    cancel_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void DensityExport::Cancel() {
    cancel_.store(true);
}

double DensityExport::Progress() const {
    // A request with no chains counts as complete.
    if (request_.chains <= 0) {
        return 1.0;
    }
    const double done = static_cast<double>(chainsDone_.load(std::memory_order_relaxed));
    // The relaxed load is enough for a progress display. The clamp keeps the share within 0 to 1
    // even if more chains are counted than were asked for.
    return std::clamp(done / static_cast<double>(request_.chains), 0.0, 1.0);
}

void DensityExport::customEvent(QEvent* event) {
    // Events posted to this object, among them PostCall's closure from Run, are handed to RunCall
    // on the object's own thread.
    RunCall(event);
}

void DensityExport::Run() {
    Outcome outcome;
    outcome.path = path_;
    const EncodedPicture encoded =
        DrawDensityPicture(request_, encoding_, {&cancel_, &chainsDone_});
    // An error wins over a cancel, and a cancel seen after drawing still stops the write, so a
    // cancelled export writes nothing.
    if (!encoded.error.isEmpty()) {
        outcome.error = encoded.error;
    } else if (cancel_.load()) {
        outcome.cancelled = true;
    } else {
        QString reason;
        if (!WriteFileWhole(path_, encoded.bytes, &reason)) {
            outcome.error =
                reason + QStringLiteral(" ; choisissez un autre nom ou un autre dossier");
        }
    }
    // The closure copies outcome and runs on the object's thread. It joins the worker, which is
    // then returning from Run, and it sets finished_ before done, so done may delete the export.
    PostCall(this, [this, outcome] {
        worker_.join();
        finished_ = true;
        if (done_) {
            done_(outcome);
        }
    });
}
