/*
 * Asks where and how to export a picture, remembers the answers, and maps a file name to the
 * format it is written in. AskExportChoice asks for a file name, then AskExportOptions shows
 * ExportOptionsDialog seeded from LoadExportDefaults. On OK, Fill builds the choice, and Chosen,
 * which is what the dialog shows, is saved with SaveExportDefaults. Every setting is checked when
 * read: a value out of range, or a depth the format does not take, falls back to its default.
 * ImageTargetFor picks the format from the suffix, and WriteImageFile encodes a points picture in
 * memory and writes it whole.
 */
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
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DensityExport.h"
#include "Settings.h"

namespace {

// The keys for the dialog's remembered answers. Rendering and size are stored as words or numbers
// in text, and the sides, quality and depths as whole numbers.
const QString RENDERING_KEY = QStringLiteral("Export/Rendering");
const QString SIZE_KEY = QStringLiteral("Export/Size");
const QString WIDTH_KEY = QStringLiteral("Export/Width");
const QString HEIGHT_KEY = QStringLiteral("Export/Height");
const QString QUALITY_KEY = QStringLiteral("Export/Quality");
const QString PNG_DEPTH_KEY = QStringLiteral("Export/PngDepth");
const QString EXR_DEPTH_KEY = QStringLiteral("Export/ExrDepth");

// The size row for `factor` (1, 2 or 4; 0 for a size of its own).
int SizeRow(int factor) {
    // Rows follow the order the dialog adds them: 1×, 2×, 4×, then another size. Any other factor,
    // such as 3, selects the first row.
    switch (factor) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 0:
            return 3;
        default:
            return 0;
    }
}

// A whole number in [low, high] as the settings hold it, else nothing.
std::optional<int> WholeSetting(const QSettings& settings, const QString& key, int low, int high) {
    bool ok = false;
    // Reading through toString accepts a value stored either as text or as a number. Text that is
    // not a number, such as "abc", or a value outside the range gives nothing.
    const int value = settings.value(key).toString().toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A depth as the dialog offers it.
QString DepthLabel(const QByteArray& format, int depth) {
    if (format == "EXR") {
        return depth == 32 ? QStringLiteral("32 bits (flottants)")
                           : QStringLiteral("16 bits (demi-flottants)");
    }
    // Any format other than EXR is labelled by its bit count alone, such as "8 bits".
    return QStringLiteral("%1 bits").arg(depth);
}

// A depth kept in the settings when `format` is written in it, else nothing.
std::optional<int> DepthSetting(const QSettings& settings, const QString& key,
                                const QByteArray& format) {
    const std::vector<int> depths = DepthsFor(format);
    // The range from the first to the last depth is checked first, then membership: for PNG, 12
    // lies between 8 and 16 but fits as 8, so it gives nothing.
    const std::optional<int> depth = WholeSetting(settings, key, depths.front(), depths.back());
    if (depth && FittingDepth(format, *depth) == *depth) {
        return depth;
    }
    return std::nullopt;
}

// The picture's size and rendering, asked once the file is chosen.
class ExportOptionsDialog : public QDialog {
public:
    ExportOptionsDialog(QWidget* parent, const ExportDefaults& defaults, QSize viewSize,
                        QByteArray format)
        : QDialog(parent), defaults_(defaults), format_(std::move(format)) {
        setWindowTitle(QStringLiteral("Exporter l'image"));
        auto* form = new QFormLayout;
        rendering_ = new QComboBox(this);
        rendering_->addItems({QStringLiteral("Points"), QStringLiteral("Densité")});
        // Index 1 is Densité. Fill, Chosen and Follow all rely on this order of the two items.
        rendering_->setCurrentIndex(defaults.rendering == ExportRendering::Density ? 1 : 0);
        form->addRow(QStringLiteral("&Rendu :"), rendering_);

        size_ = new QComboBox(this);
        for (const int factor : {1, 2, 4}) {
            const QString times = QStringLiteral("%1×").arg(factor);
            // Each row carries its factor as data, and "Autre taille" carries 0. With a valid view
            // of 800 × 600, the 2× row reads "2× la vue (1600 × 1200)".
            size_->addItem(viewSize.isValid() ? QStringLiteral("%1 la vue (%2 × %3)")
                                                    .arg(times)
                                                    .arg(viewSize.width() * factor)
                                                    .arg(viewSize.height() * factor)
                                              : times,
                           factor);
        }
        size_->addItem(QStringLiteral("Autre taille"), 0);
        size_->setCurrentIndex(SizeRow(defaults.factor));
        form->addRow(QStringLiteral("&Taille :"), size_);
        auto* sides = new QHBoxLayout;
        width_ = new QSpinBox(this);
        height_ = new QSpinBox(this);
        for (QSpinBox* side : {width_, height_}) {
            // Both renderings share the density size limit for their sides.
            side->setRange(1, MAX_DENSITY_SIDE);
            side->setSuffix(QStringLiteral(" px"));
        }
        // The sides start from the remembered size, else the view's size, else 1920 × 1080.
        const QSize own = defaults.size.isValid() ? defaults.size
                          : viewSize.isValid()    ? viewSize
                                                  : QSize(1920, 1080);
        width_->setValue(own.width());
        height_->setValue(own.height());
        sides->addWidget(width_);
        sides->addWidget(new QLabel(QStringLiteral("×"), this));
        sides->addWidget(height_);
        form->addRow(QStringLiteral("Largeur × hauteur :"), sides);

        // Any whole number in the range, typed, or one of the usual ones from the list.
        quality_ = new QComboBox(this);
        quality_->setEditable(true);
        // Typed values are not added to the list. The validator only lets whole numbers in the
        // range count as acceptable, and Follow disables OK on any other text while density is
        // chosen.
        quality_->setInsertPolicy(QComboBox::NoInsert);
        for (const double quality : EXPORT_QUALITIES) {
            quality_->addItem(QString::number(quality));
        }
        quality_->setValidator(new QIntValidator(MIN_EXPORT_QUALITY, MAX_EXPORT_QUALITY, quality_));
        quality_->setCurrentText(QString::number(defaults.quality));
        quality_->setToolTip(QStringLiteral("Points par pixel, de %1 à %2")
                                 .arg(MIN_EXPORT_QUALITY)
                                 .arg(MAX_EXPORT_QUALITY));
        form->addRow(QStringLiteral("&Qualité (points par pixel) :"), quality_);

        // The bits a channel of a density picture, among those the file's format takes.
        depth_ = new QComboBox(this);
        // Each item carries its depth as data. A JPEG or BMP target gets a single 8-bit item,
        // which Follow leaves disabled.
        for (const int depth : DepthsFor(format_)) {
            depth_->addItem(DepthLabel(format_, depth), depth);
        }
        const int kept = format_ == "EXR" ? defaults.exrDepth : defaults.pngDepth;
        // A remembered depth missing from the list (findData gives -1) selects the first item, the
        // format's default.
        depth_->setCurrentIndex(std::max(depth_->findData(kept), 0));
        depth_->setToolTip(QStringLiteral(
            "Bits par canal d'une image en densité : 8 ou 16 en PNG, 16 ou 32 en OpenEXR (.exr)"));
        form->addRow(QStringLiteral("&Profondeur :"), depth_);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
        ok_ = buttons->button(QDialogButtonBox::Ok);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
        connect(rendering_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
        connect(size_, &QComboBox::currentIndexChanged, this, [this] { Follow(); });
        connect(quality_, &QComboBox::editTextChanged, this, [this] { Follow(); });
        // Called once here so the widgets start in the state the defaults imply, and again on
        // every change connected above.
        Follow();
    }

    void Fill(ExportChoice& choice) const {
        // Another size is reported as factor 1 with an explicit size. A points picture always gets
        // depth 8, whatever the depth box shows.
        choice.rendering =
            rendering_->currentIndex() == 1 ? ExportRendering::Density : ExportRendering::Points;
        choice.factor = size_->currentData().toInt();
        if (choice.factor == 0) {
            choice.factor = 1;
            choice.size = QSize(width_->value(), height_->value());
        }
        choice.quality = Quality();
        choice.depth = choice.rendering == ExportRendering::Density ? Depth() : 8;
    }

    // What the dialog shows now, to offer again next time.
    ExportDefaults Chosen() const {
        // Starting from the defaults keeps the remembered depth of the other format. The sides and
        // factor 0 are saved as shown, even when another size is not selected.
        ExportDefaults chosen = defaults_;
        chosen.rendering =
            rendering_->currentIndex() == 1 ? ExportRendering::Density : ExportRendering::Points;
        chosen.factor = size_->currentData().toInt();
        chosen.size = QSize(width_->value(), height_->value());
        chosen.quality = Quality();
        if (format_ == "PNG") {
            chosen.pngDepth = Depth();
        } else if (format_ == "EXR") {
            chosen.exrDepth = Depth();
        }
        return chosen;
    }

private:
    int Depth() const { return depth_->currentData().toInt(); }

    int Quality() const {
        bool ok = false;
        // Text that is not a number gives the first export quality, 300, and any number is clamped
        // into the range. This covers a points export, whose OK button ignores the quality text.
        const int quality = quality_->currentText().trimmed().toInt(&ok);
        return ok ? std::clamp(quality, MIN_EXPORT_QUALITY, MAX_EXPORT_QUALITY)
                  : static_cast<int>(EXPORT_QUALITIES[0]);
    }

    // The sides for another size only, the quality for density only; OK while the quality is a
    // number in its range.
    void Follow() {
        const bool own = size_->currentData().toInt() == 0;
        width_->setEnabled(own);
        height_->setEnabled(own);
        const bool density = rendering_->currentIndex() == 1;
        // The depth box needs density and more than one depth. OK is blocked only by a density
        // quality that is not acceptable.
        quality_->setEnabled(density);
        depth_->setEnabled(density && depth_->count() > 1);
        ok_->setEnabled(!density || quality_->lineEdit()->hasAcceptableInput());
    }

    QComboBox* rendering_;
    QComboBox* size_;
    QSpinBox* width_;
    QSpinBox* height_;
    QComboBox* quality_;
    QComboBox* depth_;
    QPushButton* ok_;
    const ExportDefaults defaults_;
    const QByteArray format_;
};

}  // namespace

ExportDefaults LoadExportDefaults(ExportRendering current) {
    // The rendering the window shows is used unless a setting says "points" or "density". When no
    // settings open, the defaults are returned as built.
    ExportDefaults defaults;
    defaults.rendering = current;
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (!settings) {
        return defaults;
    }
    const QString rendering = settings->value(RENDERING_KEY).toString();
    if (rendering == QLatin1String("points")) {
        defaults.rendering = ExportRendering::Points;
    } else if (rendering == QLatin1String("density")) {
        defaults.rendering = ExportRendering::Density;
    }
    const QString size = settings->value(SIZE_KEY).toString();
    defaults.factor = size == QLatin1String("2")       ? 2
                      : size == QLatin1String("4")     ? 4
                      : size == QLatin1String("other") ? 0
                                                       : 1;
    const std::optional<int> width = WholeSetting(*settings, WIDTH_KEY, 1, MAX_DENSITY_SIDE);
    const std::optional<int> height = WholeSetting(*settings, HEIGHT_KEY, 1, MAX_DENSITY_SIDE);
    // A remembered size needs both sides valid. One valid side alone is ignored.
    if (width && height) {
        defaults.size = QSize(*width, *height);
    }
    defaults.quality = WholeSetting(*settings, QUALITY_KEY, MIN_EXPORT_QUALITY, MAX_EXPORT_QUALITY)
                           .value_or(defaults.quality);
    defaults.pngDepth = DepthSetting(*settings, PNG_DEPTH_KEY, "PNG").value_or(defaults.pngDepth);
    defaults.exrDepth = DepthSetting(*settings, EXR_DEPTH_KEY, "EXR").value_or(defaults.exrDepth);
    return defaults;
}

void SaveExportDefaults(const ExportDefaults& defaults) {
    const std::unique_ptr<QSettings> settings = OpenSettings();
    if (!settings) {
        return;
    }
    settings->setValue(RENDERING_KEY, defaults.rendering == ExportRendering::Density
                                          ? QStringLiteral("density")
                                          : QStringLiteral("points"));
    settings->setValue(SIZE_KEY, defaults.factor == 0 ? QStringLiteral("other")
                                                      : QString::number(defaults.factor));
    // An invalid size leaves the remembered sides as they were.
    if (defaults.size.isValid()) {
        settings->setValue(WIDTH_KEY, defaults.size.width());
        settings->setValue(HEIGHT_KEY, defaults.size.height());
    }
    settings->setValue(QUALITY_KEY, defaults.quality);
    settings->setValue(PNG_DEPTH_KEY, defaults.pngDepth);
    settings->setValue(EXR_DEPTH_KEY, defaults.exrDepth);
}

ExportChoice AskExportChoice(QWidget* parent, const QString& suggested, ExportRendering current,
                             QSize viewSize) {
    ExportChoice choice;
    // The OpenEXR filter is offered for every export, and a points export to .exr is refused
    // later, once the rendering is known.
    choice.path = AskSaveImageFileName(
        parent, QStringLiteral("Exporter l'image"), suggested,
        {QStringLiteral("Images PNG (*.png)"), QStringLiteral("Images JPEG (*.jpg *.jpeg)"),
         QStringLiteral("Images BMP (*.bmp)"),
         QStringLiteral("Images OpenEXR, en densité (*.exr)")});
    if (choice.path.isEmpty()) {
        return choice;
    }
    return AskExportOptions(parent, choice.path, current, viewSize);
}

ExportChoice AskExportOptions(QWidget* parent, const QString& path, ExportRendering current,
                              QSize viewSize) {
    // The depth list is built from the chosen file's format, so it matches the suffix the user
    // typed.
    ExportOptionsDialog options(parent, LoadExportDefaults(current), viewSize,
                                ImageTargetFor(path).format);
    if (options.exec() != QDialog::Accepted) {
        // Cancelling the options gives an empty path, which callers take as nothing to export, and
        // leaves the settings unchanged.
        return {};
    }
    ExportChoice choice;
    choice.path = path;
    options.Fill(choice);
    SaveExportDefaults(options.Chosen());
    return choice;
}

ExportChoice ExportDialogs::AskChoice(QWidget* parent, const QString& suggested,
                                      ExportRendering current, QSize viewSize) {
    return AskExportChoice(parent, suggested, current, viewSize);
}

ImageTarget ImageTargetFor(const QString& path) {
    // The suffix is compared in lower case, so "A.JPG" is written as JPEG. A name with no suffix
    // gets .png: "fern" becomes "fern.png". An unknown suffix such as .tif gives an empty format.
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
    if (suffix == QLatin1String("exr")) {
        return {path, "EXR"};
    }
    return {path, {}};
}

QString WriteImageFile(const QImage& image, const ImageTarget& target) {
    // Both refusals come before any encoding, so a null image is enough to get their text.
    if (target.format.isEmpty()) {
        return QStringLiteral(
                   "l'extension « .%1 » n'est pas celle d'une image que vandrel sait "
                   "écrire ; choisissez .png, .jpg ou .bmp (ou .exr en rendu Densité)")
            .arg(QFileInfo(target.path).suffix());
    }
    if (target.format == "EXR") {
        return QStringLiteral(
            "une image OpenEXR (.exr) ne s'exporte qu'en rendu Densité ; choisissez le rendu "
            "Densité, ou une image .png, .jpg ou .bmp");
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
    // Encoding failures and write failures each get their own advice: another format, or another
    // name or folder.
    if (!WriteFileWhole(target.path, encoded, &reason)) {
        return reason + QStringLiteral(" ; choisissez un autre nom ou un autre dossier");
    }
    return {};
}
