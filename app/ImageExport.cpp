#include "ImageExport.h"
#include "FileAccess.h"
#include "FileDialogs.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QInputDialog>

namespace {

ExportDialogHandler& Handler() {
    static ExportDialogHandler handler;
    return handler;
}

const QStringList FACTORS = {QStringLiteral("1×"), QStringLiteral("2×"), QStringLiteral("4×")};

}  // namespace

ExportChoice AskExportChoice(QWidget* parent, const QString& suggested) {
    if (Handler()) {
        return Handler()(suggested);
    }
    ExportChoice choice;
    choice.path = AskSaveImageFileName(
        parent, QStringLiteral("Exporter l'image"), suggested,
        {QStringLiteral("Images PNG (*.png)"), QStringLiteral("Images JPEG (*.jpg *.jpeg)"),
         QStringLiteral("Images BMP (*.bmp)")});
    if (choice.path.isEmpty()) {
        return choice;
    }
    bool ok = false;
    const QString factor = QInputDialog::getItem(
        parent, QStringLiteral("Exporter l'image"),
        QStringLiteral("Agrandissement (la fougère et le nombre de points grandissent ensemble) :"),
        FACTORS, 0, false, &ok);
    if (!ok) {
        return {};
    }
    choice.factor = 1 << FACTORS.indexOf(factor);
    return choice;
}

ExportDialogHandler SetExportDialogHandler(ExportDialogHandler handler) {
    ExportDialogHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

ImageTarget ImageTargetFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) {
        return {path + QStringLiteral(".png"), "PNG"};
    }
    if (suffix == QLatin1String("png")) {
        return {path, "PNG"};
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        return {path, "JPEG"};
    }
    if (suffix == QLatin1String("bmp")) {
        return {path, "BMP"};
    }
    return {path, {}};
}

QString WriteImageFile(const QImage& image, const ImageTarget& target) {
    if (target.format.isEmpty()) {
        return QStringLiteral(
                   "l'extension « .%1 » n'est pas celle d'une image que vandrel sait "
                   "écrire ; choisissez .png, .jpg ou .bmp")
            .arg(QFileInfo(target.path).suffix());
    }
    // Encoded in memory, then written whole beside the target and renamed over it; a folder,
    // named pipe or device is refused as it is.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, target.format);
    if (!writer.write(image)) {
        return writer.errorString() + QStringLiteral(" ; choisissez un autre format");
    }
    QString reason;
    if (!WriteFileWhole(target.path, encoded, &reason)) {
        return reason + QStringLiteral(" ; choisissez un autre nom ou un autre dossier");
    }
    return {};
}
