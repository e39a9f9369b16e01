#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

enum class ExportRendering { Points, Density };

// Fichier > Exporter l'image: a file name, the rendering, the size (1, 2 or 4 times the view's,
// or a width and height of its own) and, for density, the quality in points per pixel and the
// bits a channel.
struct ExportChoice {
    QString path;  // empty when the user cancels
    int factor = 1;
    ExportRendering rendering = ExportRendering::Points;
    // When valid, the picture's own size: the view as it is, the factor not applied.
    QSize size = QSize();
    double quality = 300.0;
    // Bits a channel of a density picture (8 or 16 for PNG, 16 or 32 for OpenEXR); one the
    // format is not written in gives its default. Points pictures have 8.
    int depth = 0;
};

// The qualities the export takes, in points per pixel: any whole number between these.
constexpr int MIN_EXPORT_QUALITY = 10;
constexpr int MAX_EXPORT_QUALITY = 100000;

// What the options dialog offers at first: the choices last made, kept in the settings
// (Export/Rendering, Export/Size, Export/Width, Export/Height, Export/Quality,
// Export/PngDepth, Export/ExrDepth).
struct ExportDefaults {
    ExportRendering rendering = ExportRendering::Points;
    int factor = 1;  // 1, 2 or 4; 0 for a size of its own
    QSize size;      // the size of its own; invalid when none was kept
    int quality = 300;
    int pngDepth = 8;   // 8 or 16 bits a channel
    int exrDepth = 16;  // 16 (half floats) or 32 (floats)
};
// The kept choices; a value missing or out of place gives its default (`current` for the
// rendering, 1× for the size, none for the sides, 300 for the quality, 8 bits for PNG and 16
// for OpenEXR).
ExportDefaults LoadExportDefaults(ExportRendering current);
void SaveExportDefaults(const ExportDefaults& defaults);

// Asks for the file, then for the rendering, the size and the quality, offering the choices
// last made (the rendering `current` until one is made); an accepted dialog keeps its choices
// for the next export, in this run and the next.
ExportChoice AskExportChoice(QWidget* parent, const QString& suggested,
                             ExportRendering current = ExportRendering::Points,
                             QSize viewSize = {});

// The second of those dialogs alone, for the file `path` already chosen; an empty path when the
// user cancels.
ExportChoice AskExportOptions(QWidget* parent, const QString& path, ExportRendering current,
                              QSize viewSize);

// Fichier > Exporter l'image asks through this object: it shows the dialogs above; a test gives
// the program an object of its own that answers in the user's place. Main thread.
class ExportDialogs {
public:
    ExportDialogs() = default;
    virtual ~ExportDialogs() = default;
    ExportDialogs(const ExportDialogs&) = delete;
    ExportDialogs& operator=(const ExportDialogs&) = delete;

    virtual ExportChoice AskChoice(QWidget* parent, const QString& suggested,
                                   ExportRendering current, QSize viewSize);
};

// The picture format for a file name: PNG, JPEG, BMP or EXR (OpenEXR, density only) by the
// extension; a name without one gets ".png". Returns an empty format for an extension of
// another kind.
struct ImageTarget {
    QString path;
    QByteArray format;
};
ImageTarget ImageTargetFor(const QString& path);

// Writes the image whole or not at all (a temporary file renamed into place). Returns an empty
// string, or the reason in French; an OpenEXR target is refused, as only density pictures are
// written in it.
QString WriteImageFile(const QImage& image, const ImageTarget& target);
