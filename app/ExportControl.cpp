/*
 * Runs Fichier > Exporter l'image. It asks for a file and options, and refuses any format that
 * cannot be written before it draws anything. A points picture is rendered and written at once. A
 * density picture is drawn by a DensityExport running on its own thread. While that export runs,
 * densityExport_ is non-null, and the status bar shows a progress bar, polled by a timer, and an
 * Annuler button. The done callback stops the timer, hides both widgets, schedules the export's
 * deletion, clears the pointer and reports the outcome. Only one density export runs at a time.
 */
#include "ExportControl.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "DensityExport.h"
#include "FernFile.h"
#include "FernOwner.h"
#include "ImageExport.h"
#include "Messages.h"
#include "ModelFigure.h"
#include "StatusPanes.h"
#include "ViewPictures.h"

namespace {

constexpr int EXPORT_PROGRESS_POLL_MS = 100;
// Progress is shown in thousandths, so a share of 0.4567 sets the bar to 456.
constexpr int EXPORT_PROGRESS_STEPS = 1000;

}  // namespace

ExportControl::ExportControl(const FernOwner& owner, UserDialogs& dialogs,
                             ExportDialogs& exportDialogs, const CVandrelDoc& document,
                             const CVandrelView& view, StatusPanes& panes, QStatusBar& bar,
                             QWidget& window)
    : QObject(&window),
      owner_(owner),
      dialogs_(dialogs),
      exportDialogs_(exportDialogs),
      document_(document),
      view_(view),
      panes_(panes),
      window_(window) {
    progress_ = new QProgressBar(&bar);
    progress_->setRange(0, EXPORT_PROGRESS_STEPS);
    // The bar is made twice as wide as its widest text.
    progress_->setMaximumWidth(
        progress_->fontMetrics().horizontalAdvance(QStringLiteral("Export 100 %")) * 2);
    progress_->setFormat(QStringLiteral("Export %p %"));
    cancel_ = new QPushButton(QStringLiteral("Annuler"), &bar);
    cancel_->setToolTip(QStringLiteral("Arrête l'export sans écrire de fichier"));
    // The button only asks the export to stop and is disabled, so further clicks do nothing. The
    // outcome still arrives through the done callback.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (densityExport_) {
            densityExport_->Cancel();
            cancel_->setEnabled(false);
        }
    });
    bar.addPermanentWidget(progress_);
    bar.addPermanentWidget(cancel_);
    // Both widgets stay in the status bar but are hidden until an export starts.
    progress_->hide();
    cancel_->hide();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (densityExport_) {
            progress_->setValue(
                static_cast<int>(densityExport_->Progress() * EXPORT_PROGRESS_STEPS));
        }
    });
}

void ExportControl::OnExportImage() {
    QWidget* const parent = &window_;
    // A second density export is refused while one runs, because the progress bar, the button and
    // densityExport_ serve a single export.
    if (densityExport_) {
        dialogs_.ShowMessage(
            parent, QStringLiteral("Une image est déjà en cours d'export ; attendez la fin "
                                   "ou cliquez sur Annuler dans la barre d'état."));
        return;
    }
    const QString document = document_.PathName();
    // The suggested name keeps the document's folder and replaces only its last suffix:
    // /a/fern.v2.vdl suggests /a/fern.v2.png. An unsaved document suggests fougere.png.
    const QString suggested =
        document.isEmpty() ? QStringLiteral("fougere.png")
                           : QFileInfo(document).dir().filePath(
                                 QFileInfo(document).completeBaseName() + QStringLiteral(".png"));
    const QSize viewSize = view_.Canvas().size();
    // The dialog offers the rendering the window shows.
    const ExportRendering shown = view_.CurrentRendering() == Rendering::Density
                                      ? ExportRendering::Density
                                      : ExportRendering::Points;
    const ExportChoice choice = exportDialogs_.AskChoice(parent, suggested, shown, viewSize);
    if (choice.path.isEmpty()) {
        return;
    }
    const ImageTarget target = ImageTargetFor(choice.path);
    // Without a size of its own, the picture is the view times the factor: an 800 × 600 view at 2
    // gives 1600 × 1200.
    const QSize size = choice.size.isValid() ? choice.size : viewSize * choice.factor;
    const bool density = choice.rendering == ExportRendering::Density;
    // A format vandrel does not write, or OpenEXR for points, is refused before any drawing.
    if (target.format.isEmpty() || (!density && target.format == "EXR")) {
        // WriteImageFile is given a null image only to get its refusal text, which it returns in
        // these two cases before any encoding.
        dialogs_.ShowMessage(parent, QStringLiteral("Impossible d'exporter l'image %1 :\n%2.")
                                         .arg(target.path, WriteImageFile(QImage(), target)));
        return;
    }
    if (density) {
        // The figure, its view and its look as they are now: later changes do not reach the
        // picture being drawn.
        // A size of its own shows the region the view shows, scaled to fit.
        FernFigure figure = CaptureFern();
        if (choice.size.isValid()) {
            figure.view = RegionView(viewSize, choice.size);
        }
        // With a size of its own, the region view already fits the view's region into that size,
        // so no further enlargement is applied.
        const int factor = choice.size.isValid() ? 1 : choice.factor;
        StartDensityExport(DensityPictureFor(figure, owner_.Look(), size, factor, choice.quality),
                           target.path, {target.format, FittingDepth(target.format, choice.depth)});
        return;
    }
    // A points picture is a region render for its own size, the view's canvas as it is at factor
    // 1, or an enlarged render otherwise. Any of these is null when it does not fit in memory.
    const QImage image = choice.size.isValid() ? RenderRegion(viewSize, choice.size)
                         : choice.factor == 1
                             ? view_.Canvas()
                             : RenderEnlarged(view_.Canvas().size(), choice.factor);
    if (image.isNull()) {
        dialogs_.ShowMessage(
            parent, QStringLiteral("Impossible d'exporter l'image %1 :\nl'image de %2 × %3 "
                                   "pixels ne tient pas en mémoire ; choisissez un "
                                   "agrandissement plus petit.")
                        .arg(target.path)
                        .arg(size.width())
                        .arg(size.height()));
        return;
    }
    const QString reason = WriteImageFile(image, target);
    if (!reason.isEmpty()) {
        dialogs_.ShowMessage(
            parent,
            QStringLiteral("Impossible d'exporter l'image %1 :\n%2.").arg(target.path, reason));
    }
}

void ExportControl::StartDensityExport(const DensityPictureRequest& request, const QString& path,
                                       const PictureEncoding& encoding) {
    // The callback clears densityExport_, so a new export can start, and uses deleteLater because
    // it runs from an event the export itself posted.
    const auto done = [this](const DensityExport::Outcome& outcome) {
        timer_->stop();
        progress_->hide();
        cancel_->hide();
        if (densityExport_) {
            densityExport_->deleteLater();
        }
        densityExport_ = nullptr;
        if (outcome.cancelled) {
            panes_.SetMessage(QStringLiteral("Export annulé : aucun fichier n'a été écrit."));
        } else if (!outcome.error.isEmpty()) {
            panes_.SetMessage(QString());
            dialogs_.ShowMessage(&window_, QStringLiteral("Impossible d'exporter l'image %1 :\n%2.")
                                               .arg(outcome.path, outcome.error));
        } else {
            panes_.SetMessage(QStringLiteral("Image exportée : %1").arg(outcome.path));
        }
    };
    // With this as its parent, the export is deleted with the controller, and its destructor
    // cancels and waits for the thread.
    densityExport_ = new DensityExport(request, path, encoding, done, this);
    // The bar is reset before it is shown, so it does not start at the previous export's value.
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    cancel_->show();
    timer_->start(EXPORT_PROGRESS_POLL_MS);
    panes_.SetMessage(QStringLiteral("Export de %1 en densité…").arg(path));
}
