#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>

#include "FernLook.h"
#include "Rendering.h"

class QPainter;
class QPrinter;
class QWidget;
class UserDialogs;

// Printing of the view: the page shows the picture the view shows (the table at the pan offset
// on white, never the maps' outlines), scaled to fit the printable area with its proportions
// kept, and centred. The picture is drawn again at a whole multiple of the view's size that
// comes near the printer's resolution, with the square of that multiple as many points, so
// that paper is not given the screen's pixels blown up; the model, its table and its generator
// stay as they are.
namespace Printing {

// The quality of a printed density picture, in points per pixel, and its most pixels: a print
// is made while the user waits, in a few seconds.
constexpr double PRINT_DENSITY_QUALITY = 300.0;
constexpr std::int64_t MAX_DENSITY_PRINT_PIXELS = std::int64_t{1} << 21;

// The largest side, in pixels, of the picture drawn for a page: its memory stays reasonable
// (256 MB at most) whatever the printer's resolution.
constexpr int MAX_PICTURE_SIDE = 8192;

// The printer settings of the session, shared by Print, Print preview and Print setup.
QPrinter& Printer();

// The multiple of the view's size the picture for `page` is drawn at: the page's pixels per
// view pixel once the picture fits the page, rounded, at least 1 and keeping the picture within
// MAX_PICTURE_SIDE.
int PictureFactor(QSize viewSize, QSize page);
// Where the picture of a view of `viewSize` goes on `page`: as large as fits with the view's
// proportions, centred.
QRect PictureRect(QSize viewSize, const QRect& page);
// The multiple for a density picture: PictureFactor, made smaller until the picture has at
// most MAX_DENSITY_PRINT_PIXELS, and at least 1.
int DensityPictureFactor(QSize viewSize, QSize page);
// Draws the picture of a view of `viewSize` into `page`, given in the painter's coordinates,
// which are taken as the device's pixels, in the given rendering (a density picture at
// PRINT_DENSITY_QUALITY, coloured and toned by `look`). Nothing for an empty page or view.
void OnDraw(QPainter& painter, const QRect& page, QSize viewSize,
            Rendering rendering = Rendering::Points, const FernLook& look = {});
// Prints the document's one page, the picture of a view of `viewSize` on the printable area;
// false when the printer cannot start.
bool PrintPages(QPrinter& printer, QSize viewSize, Rendering rendering = Rendering::Points,
                const FernLook& look = {});

// Print with the print dialog, or straight to the current printer; a printer that cannot start
// is reported through `dialogs`.
void OnFilePrint(QWidget* parent, UserDialogs& dialogs, QSize viewSize, bool withDialog,
                 Rendering rendering = Rendering::Points, const FernLook& look = {});
void OnFilePrintPreview(QWidget* parent, QSize viewSize, Rendering rendering = Rendering::Points,
                        const FernLook& look = {});
// Chooses the printer and its options for the following prints, printing nothing.
void OnFilePrintSetup(QWidget* parent);

}  // namespace Printing
