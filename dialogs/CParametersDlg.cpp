#include "CParametersDlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSlider>
#include <QStatusTipEvent>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "DialogTemplates.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "Invalidate.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

constexpr int MIDDLE = 50;
constexpr double POSITIONS_PER_UNIT = 500.0;
constexpr int FIELD_WIDTH = 10;
constexpr int DECIMALS = 5;
constexpr std::size_t BUFFER_SIZE = 64;

bool A4HasCells() {
    return FernModel::A4.rows >= 2 && FernModel::A4.cols >= 2;
}

}  // namespace

QString FormatCoefficient(double value) {
    // std::to_chars ignores the process locale, which Qt takes from the environment: printf
    // under a French locale would write a decimal comma that the exchange cannot read back.
    // It also reports a text that would not fit instead of cutting it short.
    if (std::isnan(value)) {
        value = std::numeric_limits<double>::quiet_NaN();
    }
    char text[BUFFER_SIZE];
    std::to_chars_result result =
        std::to_chars(text, text + BUFFER_SIZE, value, std::chars_format::fixed, DECIMALS);
    if (result.ec != std::errc{}) {
        result =
            std::to_chars(text, text + BUFFER_SIZE, value, std::chars_format::scientific, DECIMALS);
    }
    if (result.ec != std::errc{}) {
        return {};
    }
    return QString::fromLatin1(text, result.ptr - text).rightJustified(FIELD_WIDTH, u' ');
}

CParametersDlg::CParametersDlg(FernOwner& owner, UserDialogs& dialogs, QWidget* parent)
    : CDialog(Resources::ParametersTemplate(), parent, &dialogs), owner_(owner) {}

void CParametersDlg::BindSliders() {
    m_sliderA4_10 = SliderItem(IDC_SLIDER_A4_10);
    m_sliderA4_01 = SliderItem(IDC_SLIDER_A4_01);
    m_sliderA4_00 = SliderItem(IDC_SLIDER_A4_00);
    m_sliderA4_11 = SliderItem(IDC_SLIDER_A4_11);
}

bool CParametersDlg::DoDataExchange(bool saving) {
    if (!CDialog::DoDataExchange(saving)) {
        return false;
    }
    BindSliders();
    return ExchangeDouble(IDC_COEFFICIENT, m_coefficient, saving) &&
           ExchangeInt(IDC_POSITION, m_position, saving) &&
           ExchangeDouble(IDC_COEFFICIENT_00, m_coefficient00, saving);
}

bool CParametersDlg::OnInitDialog() {
    if (!CDialog::OnInitDialog()) {
        return false;
    }
    ConnectSliders();
    SetUpLiveSliders();
    m_position = MIDDLE;
    SetDlgItemInt(IDC_POSITION, m_position);
    // setValue is not a slider action, so it sends no notification and moves no coefficient.
    for (QSlider* slider : {m_sliderA4_00, m_sliderA4_01, m_sliderA4_10, m_sliderA4_11}) {
        slider->setValue(m_position);
    }
    if (A4HasCells()) {
        SetDlgItemText(IDC_COEFFICIENT, FormatCoefficient(FernModel::A4.m[1][1]));
    }
    return true;
}

void CParametersDlg::ConnectSliders() {
    // The controls are built anew for each run. actionTriggered comes with every key, wheel
    // step, click and drag step, also at an unchanged position (a key at the end of the
    // range); sliderReleased ends a drag or a press on the thumb.
    for (QSlider* slider : findChildren<QSlider*>()) {
        connect(slider, &QAbstractSlider::actionTriggered, this,
                [this, slider] { OnHScroll(slider); });
        // A drag of the thumb is one undo step, however long it pauses.
        connect(slider, &QAbstractSlider::sliderPressed, this,
                [this, slider] { owner_.BeginGesture(GestureOf(slider)); });
        connect(slider, &QAbstractSlider::sliderReleased, this, [this, slider] {
            OnHScroll(slider);
            owner_.EndGesture();
        });
    }
}

namespace {

std::size_t LiveIndex(int sliderId) {
    const auto& ids = CParametersDlg::LIVE_SLIDERS;
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), sliderId) - ids.begin());
}

}  // namespace

void CParametersDlg::SetUpLiveSliders() {
    EnsureBuilt();
    // The controls are built anew for each run: the new sliders get the menu and the tooltips.
    if (liveSlidersBuild_ == BuildCount()) {
        return;
    }
    for (int id : LIVE_SLIDERS) {
        QSlider* slider = SliderItem(id);
        slider->setContextMenuPolicy(Qt::CustomContextMenu);
        slider->setToolTip(bindings_[LiveIndex(id)]);
        connect(slider, &QWidget::customContextMenuRequested, this,
                [this, id, slider](const QPoint& at) {
                    MakeSliderMenu(id)->exec(slider->mapToGlobal(at));
                });
    }
    liveSlidersBuild_ = BuildCount();
}

std::unique_ptr<QMenu> CParametersDlg::MakeSliderMenu(int sliderId) {
    auto menu = std::make_unique<QMenu>();
    // A menu of its own is a window: its items' prompts would stop there. They go to the main
    // window's status bar, as the prompts of its own menus do, and are cleared when it closes.
    const auto prompt = [this](const QString& text) {
        if (QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
            QStatusTipEvent tip(text);
            QCoreApplication::sendEvent(owner, &tip);
        }
    };
    connect(menu.get(), &QMenu::hovered, this,
            [prompt](QAction* action) { prompt(action->statusTip()); });
    connect(menu.get(), &QMenu::aboutToHide, this, [prompt] { prompt(QString()); });
    const bool bound =
        LiveIndex(sliderId) < bindings_.size() && !bindings_[LiveIndex(sliderId)].isEmpty();
    QAction* learn = menu->addAction(QStringLiteral("&Associer un contrôleur MIDI"));
    learn->setStatusTip(Resources::Prompt(Ids::ID_MIDI_LEARN));
    connect(learn, &QAction::triggered, this, [this, sliderId] { emit learnRequested(sliderId); });
    QAction* unlearn = menu->addAction(QStringLiteral("&Dissocier"));
    unlearn->setStatusTip(Resources::Prompt(Ids::ID_MIDI_UNLEARN));
    unlearn->setEnabled(bound);
    connect(unlearn, &QAction::triggered, this,
            [this, sliderId] { emit unlearnRequested(sliderId); });
    menu->addSeparator();
    QAction* soft = menu->addAction(QStringLiteral("&Reprise en douceur"));
    soft->setStatusTip(Resources::Prompt(Ids::ID_MIDI_SOFT_TAKEOVER));
    soft->setCheckable(true);
    soft->setChecked(softTakeover_);
    connect(soft, &QAction::toggled, this, [this](bool on) { emit softTakeoverChanged(on); });
    return menu;
}

void CParametersDlg::SetSliderBinding(int sliderId, const QString& description) {
    const std::size_t index = LiveIndex(sliderId);
    if (index >= bindings_.size()) {
        return;
    }
    SetUpLiveSliders();
    bindings_[index] = description;
    SliderItem(sliderId)->setToolTip(description);
}

void CParametersDlg::SetSoftTakeover(bool on) {
    softTakeover_ = on;
}

int CParametersDlg::SliderPosition(int sliderId) {
    SetUpLiveSliders();
    QSlider* slider = SliderItem(sliderId);
    return slider != nullptr ? slider->sliderPosition() : 0;
}

void CParametersDlg::MoveSliderTo(int sliderId, int position) {
    if (LiveIndex(sliderId) >= LIVE_SLIDERS.size()) {
        return;
    }
    SetUpLiveSliders();
    BindSliders();
    QSlider* slider = SliderItem(sliderId);
    // setValue is not a slider action: the notification below is the only one.
    slider->setValue(position);
    OnHScroll(slider);
}

void CParametersDlg::OnHScroll(QSlider* source) {
    if (source == nullptr) {
        return;
    }
    if (source == m_sliderA4_00) {
        MoveCoefficient(source, 0, 0, 0, IDC_COEFFICIENT_00);
    }
    if (source == m_sliderA4_01) {
        MoveCoefficient(source, 0, 1, 1, IDC_COEFFICIENT);
    }
    if (source == m_sliderA4_10) {
        MoveCoefficient(source, 1, 0, 2, IDC_COEFFICIENT);
    }
    if (source == m_sliderA4_11) {
        MoveCoefficient(source, 1, 1, 3, IDC_COEFFICIENT);
    }
}

Gesture CParametersDlg::GestureOf(const QSlider* slider) const {
    const QSlider* sliders[] = {m_sliderA4_00, m_sliderA4_01, m_sliderA4_10, m_sliderA4_11};
    const auto index = std::find(std::begin(sliders), std::end(sliders), slider) - sliders;
    return {GestureKind::ParametersSlider, static_cast<int>(index)};
}

void CParametersDlg::MoveCoefficient(QSlider* slider, int row, int column, std::size_t offset,
                                     int editId) {
    if (!A4HasCells()) {
        return;
    }
    // During an action the thumb has moved but the value follows only after the signal.
    const int p = slider->sliderPosition();
    m_position = p;
    SetDlgItemInt(IDC_POSITION, p);
    const double d = (p - double{MIDDLE}) / POSITIONS_PER_UNIT;
    const QString cellName = QStringLiteral("A4[%1][%2]").arg(row).arg(column);
    // The new offset takes the place of the one this slider added before, so the cell follows
    // the slider's position and keeps whatever else (MIDI input) has done to it. Without
    // erasing, the view draws the new table over the old picture.
    InvalidateRect(this, false);
    owner_.Change({StepKind::ParametersSlider,
                   QStringLiteral("le déplacement du curseur %1").arg(cellName).toStdString(),
                   GestureOf(slider), Redraw::Over, false},
                  [row, column, offset, d] {
                      double& cell = FernModel::A4.m[row][column];
                      cell = (d - ParametersState::sliderOffset[offset]) + cell;
                      ParametersState::sliderOffset[offset] = d;
                  });
    SetDlgItemText(editId, FormatCoefficient(FernModel::A4.m[row][column]));
}
