#include "Printing.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "DensityRenderer.h"
#include "Messages.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "ViewPictures.h"

namespace Printing {

QPrinter& Printer() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

int PictureFactor(QSize viewSize, QSize page) {
    if (viewSize.isEmpty() || page.isEmpty()) {
        return 1;
    }
    const QSize fitted = viewSize.scaled(page, Qt::KeepAspectRatio);
    const double ratio = static_cast<double>(fitted.width()) / viewSize.width();
    const int longest = std::max(viewSize.width(), viewSize.height());
    const int largest = std::max(1, MAX_PICTURE_SIDE / longest);
    return std::clamp(static_cast<int>(std::lround(ratio)), 1, largest);
}

QRect PictureRect(QSize viewSize, const QRect& page) {
    if (viewSize.isEmpty() || page.isEmpty()) {
        return {};
    }
    QRect target(QPoint(0, 0), viewSize.scaled(page.size(), Qt::KeepAspectRatio));
    target.moveCenter(page.center());
    return target;
}

int DensityPictureFactor(QSize viewSize, QSize page) {
    int factor = PictureFactor(viewSize, page);
    while (factor > 1 && std::int64_t{viewSize.width()} * factor * viewSize.height() * factor >
                             MAX_DENSITY_PRINT_PIXELS) {
        --factor;
    }
    return factor;
}

void OnDraw(QPainter& painter, const QRect& page, QSize viewSize, Rendering rendering,
            const FernLook& look) {
    const QRect target = PictureRect(viewSize, page);
    if (target.isEmpty()) {
        return;
    }
    if (rendering == Rendering::Density) {
        const QImage picture = RenderDensityPicture(
            look, viewSize, DensityPictureFactor(viewSize, page.size()), PRINT_DENSITY_QUALITY);
        if (!picture.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, picture);
            painter.restore();
            return;
        }
    }
    // At the view's own size the picture is the view's table itself; larger, it is drawn
    // afresh on a copy of the model.
    const int factor = PictureFactor(viewSize, page.size());
    QImage picture = factor == 1 ? RenderStartPicture(viewSize) : RenderEnlarged(viewSize, factor);
    if (picture.isNull()) {
        // Memory too short for the large picture: the view's own is still the figure.
        picture = RenderStartPicture(viewSize);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
    painter.restore();
}

bool PrintPages(QPrinter& printer, QSize viewSize, Rendering rendering, const FernLook& look) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    // The painter's origin is the printable area's corner, its unit the printer's pixel.
    OnDraw(painter, QRect(0, 0, printer.width(), printer.height()), viewSize, rendering, look);
    return painter.end();
}

void OnFilePrint(QWidget* parent, UserDialogs& dialogs, QSize viewSize, bool withDialog,
                 Rendering rendering, const FernLook& look) {
    QPrinter& printer = Printer();
    if (withDialog) {
        QPrintDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
    }
    if (!PrintPages(printer, viewSize, rendering, look)) {
        dialogs.ShowMessage(parent, QStringLiteral("L'impression n'a pas pu démarrer."));
    }
}

void OnFilePrintPreview(QWidget* parent, QSize viewSize, Rendering rendering,
                        const FernLook& look) {
    QPrintPreviewDialog preview(&Printer(), parent);
    // The page the printer would put out, through the same drawing.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [viewSize, rendering, look](QPrinter* printer) {
                         PrintPages(*printer, viewSize, rendering, look);
                     });
    // A close button, as the print preview's toolbar has on the desktop this program follows.
    if (auto* toolBar = preview.findChild<QToolBar*>()) {
        toolBar->addSeparator();
        QAction* close = toolBar->addAction(QStringLiteral("Fermer"));
        close->setToolTip(Resources::Tooltip(Ids::AFX_IDS_PREVIEW_CLOSE));
        close->setStatusTip(Resources::Prompt(Ids::AFX_IDS_PREVIEW_CLOSE));
        QObject::connect(close, &QAction::triggered, &preview, &QDialog::reject);
    }
    preview.exec();
}

void OnFilePrintSetup(QWidget* parent) {
    // The print dialog with nothing to print: the printer, its page and its options are
    // chosen here, and OK keeps them for the following prints of the run.
    QPrintDialog dialog(&Printer(), parent);
    dialog.setWindowTitle(Resources::Tooltip(Ids::ID_FILE_PRINT_SETUP));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setText(QStringLiteral("OK"));
        }
    }
    dialog.exec();
}

}  // namespace Printing
