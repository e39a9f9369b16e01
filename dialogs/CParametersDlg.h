#pragma once

#include <string>

#include <QString>
#include <array>
#include <cstddef>
#include <memory>

#include "CDialog.h"
#include "ParametersState.h"

class FernOwner;
struct Gesture;

class QMenu;
class QSlider;

// The Parameters dialog. Each of the four sliders of row "A4" moves one coefficient of the
// fern's main map by up to 0.1 either way and regenerates the picture at once; the sliders of
// rows "A1" to "A3" and edit boxes 1012 and 1014 are layout only. Every change a slider makes
// stays, whichever way the dialog is closed.
class CParametersDlg : public CDialog {
    Q_OBJECT

public:
    static constexpr int IDC_SLIDER_A4_00 = 1002;
    static constexpr int IDC_SLIDER_A4_01 = 1003;
    static constexpr int IDC_SLIDER_A4_10 = 1004;
    static constexpr int IDC_SLIDER_A4_11 = 1005;
    static constexpr int IDC_COEFFICIENT = 1010;
    static constexpr int IDC_POSITION = 1011;
    static constexpr int IDC_COEFFICIENT_00 = 1013;

    static constexpr std::array<int, 4> LIVE_SLIDERS = {IDC_SLIDER_A4_00, IDC_SLIDER_A4_01,
                                                        IDC_SLIDER_A4_10, IDC_SLIDER_A4_11};

    // Texts that are not valid are reported through `dialogs`.
    CParametersDlg(FernOwner& owner, UserDialogs& dialogs, QWidget* parent);

    // The owner its sliders change the figure through.
    FernOwner& Owner() const { return owner_; }

    // Puts a live slider at a position and updates its cell exactly as moving it by hand does,
    // whether the dialog is open or not.
    void MoveSliderTo(int sliderId, int position);
    int SliderPosition(int sliderId);
    // What a live slider follows, shown in its tooltip; empty when it follows nothing.
    void SetSliderBinding(int sliderId, const QString& description);
    void SetSoftTakeover(bool on);
    // The context menu of a live slider: "Associer un contrôleur MIDI", "Dissocier" and
    // "Reprise en douceur".
    std::unique_ptr<QMenu> MakeSliderMenu(int sliderId);

signals:
    void learnRequested(int sliderId);
    void unlearnRequested(int sliderId);
    void softTakeoverChanged(bool on);

protected:
    // One notification from a slider of this dialog: a drag step, the end of a drag, a key, a
    // wheel step or a click. Only the four live sliders act.
    void OnHScroll(QSlider* source);
    bool OnInitDialog() override;
    bool DoDataExchange(bool saving) override;

private:
    FernOwner& owner_;
    void MoveCoefficient(QSlider* slider, int row, int column, std::size_t offset, int editId);
    // The undo gesture of a slider: its moves in a row, or one drag of its thumb.
    Gesture GestureOf(const QSlider* slider) const;
    void ConnectSliders();
    void BindSliders();
    void SetUpLiveSliders();

    QSlider* m_sliderA4_10 = nullptr;
    QSlider* m_sliderA4_01 = nullptr;
    QSlider* m_sliderA4_00 = nullptr;
    QSlider* m_sliderA4_11 = nullptr;
    double m_coefficient = 0.0;
    int m_position = 50;
    double m_coefficient00 = 0.0;
    int liveSlidersBuild_ = 0;  // the build of the controls whose live sliders are set up
    std::array<QString, 4> bindings_;
    bool softTakeover_ = false;
};

// A coefficient as the dialog shows it: fixed notation with five decimals, right-aligned in ten
// characters, in the C locale ("%10.5f"). A value whose fixed text would not fit the 64-character
// buffer is written in exponent form instead ("%.5e"), and a NaN without a sign, so that every
// text reads back as a number.
QString FormatCoefficient(double value);
