/*
 * A modeless dialog that edits the fern's look (tone settings, background, supersampling and
 * target quality) live through the owner, each edit becoming an undo step. Each tone setting is a
 * row of INFOS, whose range and get/set pointers drive one slider and one spin box;
 * SliderPositionFor and SettingAtPosition map between a value and a position, linearly or
 * logarithmically. Control signals copy the owner's look, change one field and pass the copy to
 * ChangeLook. The owner's news calls FollowOwner, which rewrites every control under updating_ so
 * those writes do not come back as edits. Open remembers the look Cancel restores and places the
 * window beside the main window.
 */
#include "CRenderSettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "FernOwner.h"
#include "UserNumberBox.h"

namespace {

constexpr std::uint32_t WHITE = 0xFFFFFF;
constexpr std::uint32_t BLACK = 0x000000;
// Spin boxes show three decimals, and linear settings read from a slider are rounded to as many.
constexpr int SPIN_DECIMALS = 3;
// Significant digits of a value on a logarithmic slider: enough that each position of the
// slider gives a value of its own.
constexpr int LOG_DIGITS = 4;
// The quality spin box's arrow step, in points per pixel.
constexpr int QUALITY_STEP = 100;
constexpr int SLIDER_MIN_WIDTH = 200;

// One tone setting: its label, undo step name, range, scale, and accessors into a FernLook, so one
// code path serves every setting.
struct SettingInfo {
    const char* label;
    const char* stepName;  // the undo step
    double low;
    double high;
    // On a logarithmic scale, low must be above zero: the position maps divide by low and take the
    // logarithm of the ratio.
    bool logarithmic;
    double (*get)(const FernLook&);
    void (*set)(FernLook&, double);
};

// Indexed by Setting, in the same order as TIPS. Only the first two entries, brightness and gamma,
// are logarithmic.
constexpr SettingInfo INFOS[CRenderSettingsDlg::SETTINGS] = {
    {"&Luminosité :", "le réglage de la luminosité", MIN_BRIGHTNESS, MAX_BRIGHTNESS, true,
     [](const FernLook& look) { return look.tone.brightness; },
     [](FernLook& look, double v) { look.tone.brightness = v; }},
    {"&Gamma :", "le réglage du gamma", MIN_GAMMA, MAX_GAMMA, true,
     [](const FernLook& look) { return look.tone.gamma; },
     [](FernLook& look, double v) { look.tone.gamma = v; }},
    {"&Vivacité :", "le réglage de la vivacité", MIN_VIBRANCY, MAX_VIBRANCY, false,
     [](const FernLook& look) { return look.tone.vibrancy; },
     [](FernLook& look, double v) { look.tone.vibrancy = v; }},
    {"&Hautes lumières :", "le réglage des hautes lumières", 0.0, MAX_HIGHLIGHT_POWER, false,
     [](const FernLook& look) { return look.tone.highlightPower; },
     [](FernLook& look, double v) { look.tone.highlightPower = v; }},
    {"F&iltre (pixels) :", "le réglage du filtre", 0.0, MAX_FILTER_RADIUS, false,
     [](const FernLook& look) { return look.tone.filterRadius; },
     [](FernLook& look, double v) { look.tone.filterRadius = v; }},
    {"&Estimation, rayon :", "le réglage du rayon de l'estimation", 0.0, MAX_ESTIMATOR_RADIUS,
     false, [](const FernLook& look) { return look.tone.estimatorRadius; },
     [](FernLook& look, double v) { look.tone.estimatorRadius = v; }},
    {"Estimation, rayon mi&nimal :", "le réglage du rayon minimal de l'estimation", 0.0,
     MAX_ESTIMATOR_RADIUS, false, [](const FernLook& look) { return look.tone.estimatorMinimum; },
     [](FernLook& look, double v) { look.tone.estimatorMinimum = v; }},
    {"Estimation, &courbe :", "le réglage de la courbe de l'estimation", 0.0, MAX_ESTIMATOR_CURVE,
     false, [](const FernLook& look) { return look.tone.estimatorCurve; },
     [](FernLook& look, double v) { look.tone.estimatorCurve = v; }},
};

// The tool tips of the settings, in their order.
const char* const TIPS[CRenderSettingsDlg::SETTINGS] = {
    "La luminosité des images en densité",
    "Le gamma des images en densité",
    "La part de la couleur des zones denses",
    "0 sature les zones les plus denses en une couleur unie ; plus haut, elles gardent leur relief",
    "L'écart du flou gaussien qui adoucit chaque pixel, en pixels ; 0 pour aucun",
    "Le flou des zones peu denses, en pixels, qui se resserre là où les points s'accumulent ; 0 "
    "pour aucun",
    "Le flou que gardent les zones les plus denses, en pixels",
    "La vitesse à laquelle le flou se resserre quand la densité croît",
};

// The gestures of the controls after the sliders'.
constexpr int QUALITY_GESTURE = CRenderSettingsDlg::SETTINGS;
// These indices follow the sliders' indices, so each of these controls has a gesture distinct from
// every slider's.
constexpr int EARLY_CLIP_GESTURE = CRenderSettingsDlg::SETTINGS + 1;
constexpr int SUPERSAMPLE_GESTURE = CRenderSettingsDlg::SETTINGS + 2;

// setting must lie below SETTINGS; it indexes INFOS directly.
const SettingInfo& Info(CRenderSettingsDlg::Setting setting) {
    return INFOS[setting];
}

// The slider of one setting, whose moves in a row make one step.
Gesture GestureOf(CRenderSettingsDlg::Setting setting) {
    return {GestureKind::RenderSetting, setting};
}

QString OtherBackground(std::uint32_t rgb) {
    // An opaque alpha is added to the low 24 bits, and name() writes the colour as #rrggbb.
    return QStringLiteral("Autre (%1)").arg(QColor::fromRgb(0xFF000000u | rgb).name());
}

}  // namespace

// Tries the four sides (right, left, below, above) of the main window's frame, then of the view,
// clamping each spot onto the available area. It keeps the spot that covers least of the view,
// with ties broken by least of the main frame; among equal candidates the first one tried wins.
QPoint PlaceBeside(const QRect& mainFrame, const QRect& view, const QSize& size,
                   const QRect& available) {
    const auto area = [](const QRect& rect) {
        // An empty intersection counts as zero; 64-bit products keep large areas from overflowing
        // int.
        return rect.isEmpty() ? std::int64_t{0}
                              : std::int64_t{rect.width()} * std::int64_t{rect.height()};
    };
    const auto clamped = [&](QPoint point) {
        // right and bottom are the last positions that keep the dialog inside; when the dialog is
        // larger, the std::max below puts it at the left or top edge.
        const int right = available.left() + available.width() - size.width();
        const int bottom = available.top() + available.height() - size.height();
        point.setX(std::max(available.left(), std::min(point.x(), right)));
        point.setY(std::max(available.top(), std::min(point.y(), bottom)));
        return point;
    };
    QPoint best;
    // -1 marks that no candidate has been kept yet.
    std::pair<std::int64_t, std::int64_t> bestHidden{-1, -1};
    for (const QRect& around : {mainFrame, view}) {
        const QPoint sides[] = {
            {around.left() + around.width(), around.top()},
            {around.left() - size.width(), around.top()},
            {around.left(), around.top() + around.height()},
            {around.left(), around.top() - size.height()},
        };
        for (const QPoint& side : sides) {
            const QPoint point = clamped(side);
            const QRect placed(point, size);
            // std::pair compares view overlap first and main-frame overlap second, so (0, 5000)
            // beats (100, 0).
            const std::pair hidden{area(placed & view), area(placed & mainFrame)};
            if (bestHidden.first < 0 || hidden < bestHidden) {
                best = point;
                bestHidden = hidden;
            }
        }
    }
    return best;
}

// NaN and infinity give position 0. Other values are clamped into the range, and their share of it
// is rounded to a position. On a logarithmic 0.1 to 10, the value 1 gives log(10) / log(100) =
// 0.5, the middle; on a linear 0 to 2, 0.5 gives a share of 0.25.
int SliderPositionFor(CRenderSettingsDlg::Setting setting, double value) {
    const SettingInfo& info = Info(setting);
    if (!std::isfinite(value)) {
        return 0;
    }
    value = std::clamp(value, info.low, info.high);
    const double share = info.logarithmic
                             ? std::log(value / info.low) / std::log(info.high / info.low)
                             : (value - info.low) / (info.high - info.low);
    return static_cast<int>(std::lround(share * CRenderSettingsDlg::SLIDER_STEPS));
}

double SettingAtPosition(CRenderSettingsDlg::Setting setting, int position) {
    const SettingInfo& info = Info(setting);
    // Positions outside 0..SLIDER_STEPS are clamped first.
    const double share = std::clamp(position, 0, CRenderSettingsDlg::SLIDER_STEPS) /
                         static_cast<double>(CRenderSettingsDlg::SLIDER_STEPS);
    const double value = info.logarithmic ? info.low * std::pow(info.high / info.low, share)
                                          : info.low + share * (info.high - info.low);
    // A short number, as people write them, that still gives back the position.
    const int decimals = info.logarithmic
                             ? LOG_DIGITS - 1 - static_cast<int>(std::floor(std::log10(value)))
                             : SPIN_DECIMALS;
    const double unit = std::pow(10.0, decimals);
    // Clamped again because rounding can step just past low or high.
    return std::clamp(std::round(value * unit) / unit, info.low, info.high);
}

namespace {

// A label on the grid's row, for its control: the control is its buddy, which makes its letter
// after "&" a shortcut.
void AddLabel(QWidget* parent, QGridLayout* grid, int row, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    grid->addWidget(label, row, 0);
}

}  // namespace

CRenderSettingsDlg::CRenderSettingsDlg(FernOwner& owner, QWidget* parent)
    : QDialog(parent), owner_(owner) {
    setObjectName(QStringLiteral("renderSettings"));
    setWindowTitle(QStringLiteral("Réglages du rendu"));
    auto* layout = new QVBoxLayout(this);
    // A grid, so that the sliders line up and have one length whatever their spin boxes
    // show.
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // The row order here is also the visual order: background, the SETTINGS rows, early clip,
    // supersampling, quality.
    AddBackground(grid, row++);
    for (int k = 0; k < SETTINGS; ++k) {
        AddSetting(grid, row++, static_cast<Setting>(k));
    }
    // Only the slider column takes spare width.
    grid->setColumnStretch(1, 1);
    AddEarlyClip(grid, row++);
    AddSupersample(grid, row++);
    AddQuality(grid, row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    // accept and reject are virtual, so OK and Cancel reach the overrides below, which end any
    // gesture and, on Cancel, restore the opening look.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The dialog follows figure, history or selection news only while visible; Open calls
    // FollowOwner before showing, so a hidden dialog misses nothing.
    observer_ = owner_.AddObserver([this](const FernNews& news) {
        if ((news.figure || news.history || news.selection) && isVisible()) {
            FollowOwner();
        }
    });
    // The first sync, so the controls hold the current look before any Open.
    FollowOwner();
}

void CRenderSettingsDlg::AddBackground(QGridLayout* grid, int row) {
    background_ = new QComboBox(this);
    // Each entry's data is the 24-bit colour it stands for, which FollowOwner looks up with
    // findData.
    background_->addItem(QStringLiteral("Blanc"), WHITE);
    background_->addItem(QStringLiteral("Noir"), BLACK);
    background_->setToolTip(QStringLiteral("Le fond des images en densité"));
    AddLabel(this, grid, row, QStringLiteral("&Fond :"), background_);
    grid->addWidget(background_, row, 1, 1, 2);
    // activated fires on the user's choice, not on setCurrentIndex; a negative index is ignored.
    connect(background_, &QComboBox::activated, this, [this](int index) {
        if (updating_ || index < 0) {
            return;
        }
        FernLook look = owner_.Look();
        look.tone.background = background_->itemData(index).toUInt();
        ChangeLook(look, "le réglage du fond", {});
    });
}

void CRenderSettingsDlg::AddSetting(QGridLayout* grid, int row, Setting setting) {
    const SettingInfo& info = Info(setting);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, SLIDER_STEPS);
    // A page step is a tenth of the range.
    slider->setPageStep(SLIDER_STEPS / 10);
    slider->setMinimumWidth(SLIDER_MIN_WIDTH);
    auto* spin = new UserNumberBox(this);
    spin->setRange(info.low, info.high);
    spin->setDecimals(SPIN_DECIMALS);
    spin->setSingleStep(info.logarithmic ? 0.1 : 0.05);
    // A typed value counts when it is complete (Entrée or leaving the box), not at each
    // keystroke.
    spin->setKeyboardTracking(false);
    // The shortcut goes to the slider, which the arrow keys then move; Tab reaches the box.
    slider->setToolTip(QString::fromUtf8(TIPS[setting]));
    // The label's buddy is the slider, so the shortcut letter focuses the slider and not the spin
    // box.
    AddLabel(this, grid, row, QString::fromUtf8(info.label), slider);
    grid->addWidget(slider, row, 1);
    grid->addWidget(spin, row, 2);
    // Stored by setting index, which is how FollowOwner reaches each row.
    sliders_[setting] = slider;
    spinBoxes_[setting] = spin;

    // The slider stores the rounded value SettingAtPosition gives, a short number rather than the
    // exact share of the range.
    connect(slider, &QAbstractSlider::valueChanged, this, [this, setting](int position) {
        if (!updating_) {
            ChangeSetting(setting, SettingAtPosition(setting, position));
        }
    });
    // A drag of the thumb is one undo step, however long it pauses.
    connect(slider, &QAbstractSlider::sliderPressed, this,
            [this, setting] { owner_.BeginGesture(GestureOf(setting)); });
    // Ending the gesture only closes the undo step; each move was already applied through
    // valueChanged.
    connect(slider, &QAbstractSlider::sliderReleased, this, [this] { owner_.EndGesture(); });
    // With keyboard tracking off, this fires when typing is finished or on each arrow step.
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this, setting](double value) {
        if (!updating_) {
            ChangeSetting(setting, value);
        }
    });
}

void CRenderSettingsDlg::AddQuality(QGridLayout* grid, int row) {
    quality_ = new QSpinBox(this);
    quality_->setRange(static_cast<int>(MIN_TARGET_QUALITY), static_cast<int>(MAX_TARGET_QUALITY));
    quality_->setSingleStep(QUALITY_STEP);
    quality_->setSuffix(QStringLiteral(" points/pixel"));
    quality_->setKeyboardTracking(false);
    quality_->setToolTip(
        QStringLiteral("Une image en densité s'affine jusqu'à cette qualité, puis s'arrête"));
    AddLabel(this, grid, row, QStringLiteral("&Qualité visée :"), quality_);
    grid->addWidget(quality_, row, 1, 1, 2);
    // valueChanged also fires from FollowOwner's setValue, and updating_ keeps that write from
    // becoming an edit.
    connect(quality_, &QSpinBox::valueChanged, this, [this](int value) {
        if (updating_) {
            return;
        }
        FernLook look = owner_.Look();
        look.targetQuality = value;
        ChangeLook(look, "le réglage de la qualité visée",
                   {GestureKind::RenderSetting, QUALITY_GESTURE});
    });
}

void CRenderSettingsDlg::AddEarlyClip(QGridLayout* grid, int row) {
    earlyClip_ = new QCheckBox(QStringLiteral("&Écrêter avant le filtre"), this);
    earlyClip_->setToolTip(QStringLiteral(
        "Termine chaque point de l'image avant de le filtrer : des bords plus nets"));
    grid->addWidget(earlyClip_, row, 1, 1, 2);
    // toggled also fires from setChecked in FollowOwner, and updating_ stops that from becoming an
    // undo step.
    connect(earlyClip_, &QCheckBox::toggled, this, [this](bool checked) {
        if (updating_) {
            return;
        }
        FernLook look = owner_.Look();
        look.tone.earlyClip = checked;
        ChangeLook(look, "le réglage de l'écrêtage",
                   {GestureKind::RenderSetting, EARLY_CLIP_GESTURE});
    });
}

void CRenderSettingsDlg::AddSupersample(QGridLayout* grid, int row) {
    supersample_ = new QComboBox(this);
    // Data 0 means automatic, and 1 to MAX_LOOK_SUPERSAMPLE are explicit factors per side.
    supersample_->addItem(QStringLiteral("Automatique"), 0);
    for (int s = 1; s <= MAX_LOOK_SUPERSAMPLE; ++s) {
        supersample_->addItem(QStringLiteral("%1 × %1").arg(s), s);
    }
    supersample_->setToolTip(QStringLiteral(
        "Les points comptés par pixel de côté dans les exportations et les rendus : plus, des "
        "bords plus lisses et plus de mémoire ; automatique, 2 × 2 pour les images moyennes"));
    AddLabel(this, grid, row, QStringLiteral("&Suréchantillonnage :"), supersample_);
    grid->addWidget(supersample_, row, 1, 1, 2);
    connect(supersample_, &QComboBox::activated, this, [this](int index) {
        if (updating_ || index < 0) {
            return;
        }
        FernLook look = owner_.Look();
        look.tone.supersample = supersample_->itemData(index).toInt();
        ChangeLook(look, "le réglage du suréchantillonnage",
                   {GestureKind::RenderSetting, SUPERSAMPLE_GESTURE});
    });
}

CRenderSettingsDlg::~CRenderSettingsDlg() {
    // Stops the owner calling back into a destroyed dialog.
    owner_.RemoveObserver(observer_);
}

void CRenderSettingsDlg::Open() {
    // Only a hidden dialog takes a new opening look and a new place; opening a visible one just
    // brings it forward and keeps the look Cancel returns to.
    if (!isVisible()) {
        opening_ = owner_.Look();
        FollowOwner();
        PlaceBesideMainWindow();
    }
    show();
    raise();
    activateWindow();
}

void CRenderSettingsDlg::PlaceBesideMainWindow() {
    QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (main == nullptr || !main->isVisible() || main->screen() == nullptr) {
        return;
    }
    // Without a central widget, the whole main frame is the area to keep clear.
    QRect view = main->frameGeometry();
    if (const auto* mainWindow = qobject_cast<QMainWindow*>(main);
        mainWindow != nullptr && mainWindow->centralWidget() != nullptr) {
        const QWidget* picture = mainWindow->centralWidget();
        // The central widget's rectangle in global coordinates.
        view = QRect(picture->mapToGlobal(QPoint(0, 0)), picture->size());
    }
    // Before it was first shown the dialog has no size of its own nor a frame: the size it will
    // take and the main window's frame stand in.
    const QSize inner = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    const QSize frame = testAttribute(Qt::WA_WState_Created)
                            ? frameGeometry().size() - geometry().size()
                            : main->frameGeometry().size() - main->geometry().size();
    // The size passed includes the frame, so the whole window avoids the view.
    move(PlaceBeside(main->frameGeometry(), view, inner + frame,
                     main->screen()->availableGeometry()));
}

void CRenderSettingsDlg::FollowOwner() {
    const FernLook& look = owner_.Look();
    // Set for the whole refresh, because every setter below can emit a signal whose handler would
    // otherwise record an undo step.
    updating_ = true;
    // Only the low 24 bits are compared with the white and black entries.
    const std::uint32_t background = look.tone.background & 0xFFFFFFu;
    // A file may carry a background other than white or black: it shows as a third entry.
    while (background_->count() > 2) {
        background_->removeItem(2);
    }
    int index = background_->findData(background);
    if (index < 0) {
        background_->addItem(OtherBackground(background), background);
        // addItem appends after Blanc and Noir, which puts the new entry at index 2.
        index = 2;
    }
    background_->setCurrentIndex(index);
    for (int k = 0; k < SETTINGS; ++k) {
        const auto setting = static_cast<Setting>(k);
        const double value = Info(setting).get(look);
        // A thumb being dragged stays under the pointer.
        if (!sliders_[setting]->isSliderDown()) {
            sliders_[setting]->setValue(SliderPositionFor(setting, value));
        }
        // The spin box is updated even during a drag, so it shows the value the thumb has set.
        spinBoxes_[setting]->setValue(value);
    }
    // The quality is rounded to the nearest whole number for the integer spin box.
    quality_->setValue(static_cast<int>(std::lround(look.targetQuality)));
    earlyClip_->setChecked(look.tone.earlyClip);
    // A supersample value with no entry shows as Automatique, index 0.
    supersample_->setCurrentIndex(std::max(supersample_->findData(look.tone.supersample), 0));
    updating_ = false;
}

void CRenderSettingsDlg::ChangeSetting(Setting setting, double value) {
    const SettingInfo& info = Info(setting);
    FernLook look = owner_.Look();
    // One field of a copy of the current look is changed through the table's setter.
    info.set(look, value);
    ChangeLook(look, info.stepName, GestureOf(setting));
}

void CRenderSettingsDlg::ChangeLook(const FernLook& look, const std::string& name,
                                    Gesture gesture) {
    FernOwner& owner = owner_;
    // An unchanged look records no step, for example when a slider position rounds back to the
    // stored value.
    if (look == owner.Look()) {
        return;
    }
    // Every change from this dialog asks for an erasing redraw.
    owner.ChangeLook({StepKind::RenderSettings, name, gesture, Redraw::Erase, false}, look);
}

void CRenderSettingsDlg::accept() {
    // Ends any drag gesture still open before the dialog closes.
    owner_.EndGesture();
    QDialog::accept();
}

void CRenderSettingsDlg::reject() {
    FernOwner& owner = owner_;
    owner.EndGesture();
    // Cancel returns to the opening look as one more undo step, and that step is recorded only
    // when the look has changed since Open.
    if (owner.Look() != opening_) {
        owner.ChangeLook({StepKind::RenderSettings,
                          "l'annulation des réglages du rendu",
                          {},
                          Redraw::Erase,
                          false},
                         opening_);
    }
    QDialog::reject();
}
