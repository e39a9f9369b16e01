#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <string>

#include "FernLook.h"

class FernOwner;
struct Gesture;

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QSlider;
class QSpinBox;

// Affichage › Rendu › Réglages...: the background, brightness, gamma, vibrancy, highlights,
// filter, density estimation, early clip and supersampling of density pictures and the quality
// they refine to. A window beside the main one: each change goes to
// the fern's owner at once, so the picture follows it, and a drag of a slider is one undo step.
// The controls follow the owner too (undo, redo, a file opened). OK keeps what was set; Annuler,
// Échap and the close box bring back the settings the dialog opened with, as one step.
class CRenderSettingsDlg : public QDialog {
    Q_OBJECT

public:
    // The settings a slider and a spin box set together.
    enum Setting {
        BRIGHTNESS,
        GAMMA,
        VIBRANCY,
        HIGHLIGHT,
        FILTER,
        ESTIMATOR_RADIUS,
        ESTIMATOR_MINIMUM,
        ESTIMATOR_CURVE
    };
    static constexpr int SETTINGS = ESTIMATOR_CURVE + 1;
    // Positions of a slider from the low end of its setting's range to the high one.
    static constexpr int SLIDER_STEPS = 1000;

    CRenderSettingsDlg(FernOwner& owner, QWidget* parent);
    ~CRenderSettingsDlg() override;

    // Shows the dialog on the owner's look, or brings it to the front when it is shown already
    // (the settings it opened with stay the ones Annuler brings back).
    void Open();

    QComboBox* Background() const { return background_; }
    QSlider* Slider(Setting setting) const { return sliders_[setting]; }
    QDoubleSpinBox* SpinBox(Setting setting) const { return spinBoxes_[setting]; }
    QSpinBox* Quality() const { return quality_; }
    QCheckBox* EarlyClip() const { return earlyClip_; }
    QComboBox* Supersample() const { return supersample_; }

    void accept() override;
    void reject() override;

private:
    FernOwner& owner_;
    // The rows of the grid: the background, one setting's slider and box, the quality.
    void AddBackground(QGridLayout* grid, int row);
    void AddSetting(QGridLayout* grid, int row, Setting setting);
    void AddQuality(QGridLayout* grid, int row);
    void AddEarlyClip(QGridLayout* grid, int row);
    void AddSupersample(QGridLayout* grid, int row);
    // The controls show the owner's look.
    void FollowOwner();
    // Moves the dialog beside the main window, where it hides none of the picture.
    void PlaceBesideMainWindow();
    // Sets one setting of the owner's look as a change of `gesture`.
    void ChangeSetting(Setting setting, double value);
    void ChangeLook(const FernLook& look, const std::string& name, Gesture gesture);

    QComboBox* background_ = nullptr;
    std::array<QSlider*, SETTINGS> sliders_{};
    std::array<QDoubleSpinBox*, SETTINGS> spinBoxes_{};
    QSpinBox* quality_ = nullptr;
    QCheckBox* earlyClip_ = nullptr;
    QComboBox* supersample_ = nullptr;
    FernLook opening_;
    int observer_ = 0;
    bool updating_ = false;
};

// Where a window of `size`, frame included, opens beside the main window `mainFrame` (its frame)
// whose picture is `view`, within the screen's `available` area: next to the frame on the
// first side with room (right, left, below, above); when the frame leaves no room, over the
// frame beside the picture; otherwise where it hides the least of the picture, then of the
// frame. Screen coordinates.
QPoint PlaceBeside(const QRect& mainFrame, const QRect& view, const QSize& size,
                   const QRect& available);

// A slider's position for `value` of `setting`, and back: brightness and gamma on a logarithmic
// scale, where each step is the same ratio, the others on a linear one.
int SliderPositionFor(CRenderSettingsDlg::Setting setting, double value);
double SettingAtPosition(CRenderSettingsDlg::Setting setting, int position);
