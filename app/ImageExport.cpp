#include "ImageExport.h"
#include "FileAccess.h"
#include "FileDialogs.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DensityExport.h"

namespace {

ExportDialogHandler& Handler() {
    static ExportDialogHandler handler;
    return handler;
}

// The picture's size and rendering, asked once the file is chosen.
class ExportOptionsDialog : public QDialog {
public:
    ExportOptionsDialog(QWidget* parent, ExportRendering current, QSize viewSize)
        : QDialog(parent) {
        setWindowTitle(QStringLiteral("Exporter l'image"));
        auto* form = new QFormLayout;
        rendering_ = new QComboBox(this);
        rendering_->addItems({QStringLiteral("Points"), QStringLiteral("Densité")});
        rendering_->setCurrentIndex(current == ExportRendering::Density ? 1 : 0);
        form->addRow(QStringLiteral("&Rendu :"), rendering_);

        size_ = new QComboBox(this);
        for (const int factor : {1, 2, 4}) {
            const QString times = QStringLiteral("%1×").arg(factor);
            size_->addItem(viewSize.isValid() ? QStringLiteral("%1 la vue (%2 × %3)")
                                                    .arg(times)
                                                    .arg(viewSize.width() * factor)
                                                    .arg(viewSize.height() * factor)
                                              : times,
                           factor);
        }
        size_->addItem(QStringLiteral("Autre taille"), 0);
        form->addRow(QStringLiteral("&Taille :"), size_);
        auto* sides = new QHBoxLayout;
        width_ = new QSpinBox(this);
        height_ = new QSpinBox(this);
        for (QSpinBox* side : {width_, height_}) {
            side->setRange(1, MAX_DENSITY_SIDE);
            side->setSuffix(QStringLiteral(" px"));
        }
        width_->setValue(viewSize.isValid() ? viewSize.width() : 1920);
        height_->setValue(viewSize.isValid() ? viewSize.height() : 1080);
        sides->addWidget(width_);
        sides->addWidget(new QLabel(QStringLiteral("×"), this));
        sides->addWidget(height_);
        form->addRow(QStringLiteral("Largeur × hauteur :"), sides);

        quality_ = new QComboBox(this);
        for (const double quality : EXPORT_QUALITIES) {
            quality_->addItem(QStringLiteral("%1 points par pixel").arg(quality), quality);
        }
        form->addRow(QStringLiteral("&Qualité :"), quality_);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
        connect(rendering_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
        connect(size_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
        Follow();
    }

    void Fill(ExportChoice& choice) const {
        choice.rendering =
            rendering_->currentIndex() == 1 ? ExportRendering::Density : ExportRendering::Points;
        choice.factor = size_->currentData().toInt();
        if (choice.factor == 0) {
            choice.factor = 1;
            choice.size = QSize(width_->value(), height_->value());
        }
        choice.quality = quality_->currentData().toDouble();
    }

private:
    // The sides for another size only, the quality for density only.
    void Follow() {
        const bool own = size_->currentData().toInt() == 0;
        width_->setEnabled(own);
        height_->setEnabled(own);
        quality_->setEnabled(rendering_->currentIndex() == 1);
    }

    QComboBox* rendering_;
    QComboBox* size_;
    QSpinBox* width_;
    QSpinBox* height_;
    QComboBox* quality_;
};

}  // namespace

ExportChoice AskExportChoice(QWidget* parent, const QString& suggested, ExportRendering current,
                             QSize viewSize) {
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
    ExportOptionsDialog options(parent, current, viewSize);
    if (options.exec() != QDialog::Accepted) {
        return {};
    }
    options.Fill(choice);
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
