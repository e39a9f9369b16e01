#include "DensityExport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "FernModel.h"
#include "FileAccess.h"
#include "HandOver.h"

DensityPictureRequest DensityPictureFor(const FernFigure& figure, const FernLook& look, QSize size,
                                        int factor, double quality) {
    const FernView view = figure.view.value_or(FernView{});
    DensityPictureRequest request;
    request.job = DensityJobFor(figure, view, size.width(), size.height());
    request.job.scale = view.scale * factor;
    request.job.panX = view.panX * factor;
    request.job.panY = view.panY * factor;
    request.job.originX = FERN_ORIGIN_X * factor;
    request.job.originY = FERN_ORIGIN_Y * factor;
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    // The look's supersampling, else 2 x 2 cells a pixel up to SUPERSAMPLED_PIXELS pixels.
    const int wanted =
        look.tone.supersample > 0 ? look.tone.supersample : (pixels <= SUPERSAMPLED_PIXELS ? 2 : 1);
    request.job.supersample = FittingSupersample(size.width(), size.height(), wanted);
    for (std::size_t k = 0; k < request.job.colours.size(); ++k) {
        const std::uint32_t rgb = MapRgb(look, static_cast<int>(k));
        request.job.colours[k] = DensityColour::FromRgb8(static_cast<std::uint8_t>(rgb >> 16),
                                                         static_cast<std::uint8_t>(rgb >> 8),
                                                         static_cast<std::uint8_t>(rgb));
    }
    request.tone = look.tone;
    request.threads = DensityThreadCount();
    request.chains =
        ChainsForPoints(request.job, PointsForQuality(quality, size.width(), size.height()));
    return request;
}

void CapDensityPoints(DensityPictureRequest& request, std::int64_t maxPoints) {
    const std::int64_t chains = ChainsForPoints(request.job, maxPoints);
    if (chains < request.chains) {
        request.chains = chains;
        request.job.supersample = 1;
    }
}

EncodedPicture DrawDensityPicture(const DensityPictureRequest& request, const char* format,
                                  DensityControl control) {
    const DensityJob& job = request.job;
    std::vector<std::uint32_t> picture;
    try {
        picture = RenderDensity(job, request.chains, request.threads, request.tone, control);
    } catch (const std::bad_alloc&) {
        return {{},
                QStringLiteral("l'image de %1 × %2 pixels ne tient pas en mémoire ; choisissez "
                               "une taille plus petite")
                    .arg(job.width)
                    .arg(job.height)};
    }
    if (control.cancel != nullptr && control.cancel->load()) {
        return {};
    }
    if (picture.empty()) {
        return {{},
                QStringLiteral("l'image de %1 × %2 pixels est trop grande pour le rendu en "
                               "densité (%3 millions de pixels au plus) ; choisissez une taille "
                               "plus petite")
                    .arg(job.width)
                    .arg(job.height)
                    .arg(MAX_DENSITY_CELLS / 1000000)};
    }
    // The image reads the picture's own pixels, 0xFFRRGGBB, without a copy.
    const QImage image(reinterpret_cast<const uchar*>(picture.data()), job.width, job.height,
                       static_cast<qsizetype>(job.width) * 4, QImage::Format_RGB32);
    EncodedPicture encoded;
    QBuffer buffer(&encoded.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        encoded.bytes.clear();
        encoded.error = writer.errorString() + QStringLiteral(" ; choisissez un autre format");
    }
    return encoded;
}

DensityExport::DensityExport(DensityPictureRequest request, QString path, QByteArray format,
                             Done done, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      path_(std::move(path)),
      format_(std::move(format)),
      done_(std::move(done)) {
    worker_ = std::thread([this] { Run(); });
}

DensityExport::~DensityExport() {
    cancel_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
}

void DensityExport::Cancel() {
    cancel_.store(true);
}

double DensityExport::Progress() const {
    if (request_.chains <= 0) {
        return 1.0;
    }
    const double done = static_cast<double>(chainsDone_.load(std::memory_order_relaxed));
    return std::clamp(done / static_cast<double>(request_.chains), 0.0, 1.0);
}

void DensityExport::customEvent(QEvent* event) {
    RunCall(event);
}

void DensityExport::Run() {
    Outcome outcome;
    outcome.path = path_;
    const EncodedPicture encoded =
        DrawDensityPicture(request_, format_.constData(), {&cancel_, &chainsDone_});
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
    PostCall(this, [this, outcome] {
        worker_.join();
        finished_ = true;
        if (done_) {
            done_(outcome);
        }
    });
}
