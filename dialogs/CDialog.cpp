/*
 * Turns a dialog template into a fixed-size Qt dialog and moves values between member variables
 * and its controls. Build creates one widget per template control and places it by converting
 * dialog units to pixels through the dialog font's metrics. It records each control that has a
 * nonzero id, so GetDlgItem and the typed helpers can find it. DoModal rebuilds, centres, runs
 * OnInitDialog (which loads values through DoDataExchange(false)) and then exec. OK runs
 * DoDataExchange(true) and accepts only on success; a refused edit is reported, focused and
 * selected by RejectText, and the dialog stays open.
 */
#include "CDialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <algorithm>
#include <type_traits>

#include "Messages.h"
#include "Resources.h"

namespace {

// Every template slider runs from 0 to this and starts at its middle, 50.
constexpr int SLIDER_MAX = 100;

// The dialog font: a sans-serif face at the template's size stands in for the classic
// dialog face.
QFont DialogFont(const Resources::DialogTemplate& t) {
    QFont font(QString::fromLatin1(t.fontFace));
    font.setStyleHint(QFont::SansSerif);
    // The template's face comes first, and the others are tried in order when the system lacks it.
    font.setFamilies({QString::fromLatin1(t.fontFace), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("sans-serif")});
    font.setPointSize(t.fontPoints);
    return font;
}

// Reads a whole text as a number into `value`; false, leaving `value` alone, when the text is
// not one.
template <typename Number>
bool ReadNumber(const QString& text, Number& value) {
    bool ok = false;
    // The text is parsed into a temporary because Qt returns 0 with ok false on failure, and that
    // 0 must not overwrite the caller's value.
    Number read{};
    if constexpr (std::is_same_v<Number, double>) {
        read = text.toDouble(&ok);
    } else {
        // Any Number other than double is read as an int, so a text like "3.5" fails here instead
        // of being truncated.
        read = text.toInt(&ok);
    }
    if (ok) {
        value = read;
    }
    return ok;
}

}  // namespace

CDialog::CDialog(const Resources::DialogTemplate& dialogTemplate, QWidget* parent,
                 UserDialogs* dialogs)
    : QDialog(parent), template_(dialogTemplate), dialogs_(dialogs) {}

// A dialog unit across is a quarter of the average character width, rounded to nearest: 10 units
// with unitX_ 7 give (70 + 2) / 4 = 18 pixels.
int CDialog::DialogUnitsToPixelsX(int units) const {
    return (units * unitX_ + 2) / 4;
}

// A dialog unit down is an eighth of the font height, rounded to nearest: 10 units with unitY_ 15
// give (150 + 4) / 8 = 19 pixels.
int CDialog::DialogUnitsToPixelsY(int units) const {
    return (units * unitY_ + 4) / 8;
}

void CDialog::Build() {
    // Controls of an earlier run go: every run starts from the template.
    qDeleteAll(controls_);
    controls_.clear();
    // items_ holds non-owning pointers into controls_, so it is emptied with them; GetDlgItem
    // finds nothing until the loop below fills it again.
    items_.clear();
    // Counted at every build, so EnsureBuilt and derived dialogs can tell a new set of controls
    // from the one they set up.
    ++buildCount_;
    setFont(DialogFont(template_));
    const QFontMetrics metrics(font());
    // The unit scales come from the font just set, so the fixed size and every control's geometry
    // below depend on setting the font first.
    unitX_ = metrics.averageCharWidth();
    unitY_ = metrics.height();
    setWindowTitle(QString::fromUtf8(template_.caption));
    // A caption with a system menu and a close box, on a frame that does not resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(DialogUnitsToPixelsX(template_.width), DialogUnitsToPixelsY(template_.height));
    setSizeGripEnabled(false);

    for (const Resources::DialogControl& c : template_.controls) {
        QWidget* widget = nullptr;
        const QString text = c.text ? QString::fromUtf8(c.text) : QString();
        switch (c.kind) {
            case Resources::ControlKind::Icon: {
                auto* label = new QLabel(this);
                const QSize size(DialogUnitsToPixelsX(c.width), DialogUnitsToPixelsY(c.height));
                // The pixmap is always 32 by 32 pixels; the template size only sets the label's
                // minimum, and the picture sits top-left inside it.
                label->setPixmap(Resources::ProgramIcon().pixmap(QSize(32, 32)));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setMinimumSize(size);
                widget = label;
                break;
            }
            case Resources::ControlKind::Text:
            case Resources::ControlKind::CentredText: {
                auto* label = new QLabel(text, this);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment((c.kind == Resources::ControlKind::CentredText
                                         ? Qt::AlignHCenter
                                         : Qt::AlignLeft) |
                                    Qt::AlignTop);
                widget = label;
                break;
            }
            case Resources::ControlKind::PushButton:
            case Resources::ControlKind::DefaultPushButton: {
                auto* button = new QPushButton(text, this);
                const bool isDefault = c.kind == Resources::ControlKind::DefaultPushButton;
                button->setDefault(isDefault);
                // Only the default button is auto-default, so focusing another button does not
                // take the default role away from it.
                button->setAutoDefault(isDefault);
                // Only IDOK and IDCANCEL get handlers here; other buttons do nothing unless a
                // derived dialog connects them.
                if (c.id == IDOK) {
                    connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
                } else if (c.id == IDCANCEL) {
                    connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
                }
                widget = button;
                break;
            }
            case Resources::ControlKind::Slider: {
                auto* slider = new QSlider(Qt::Horizontal, this);
                slider->setRange(0, SLIDER_MAX);
                slider->setValue(SLIDER_MAX / 2);
                slider->setTickPosition(QSlider::NoTicks);
                slider->setFocusPolicy(Qt::StrongFocus);
                widget = slider;
                break;
            }
            case Resources::ControlKind::Edit: {
                auto* edit = new QLineEdit(text, this);
                widget = edit;
                break;
            }
        }
        // Template coordinates are in dialog units and are converted axis by axis; this geometry
        // overrides whatever size the widget would choose.
        widget->setGeometry(DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y),
                            DialogUnitsToPixelsX(c.width), DialogUnitsToPixelsY(c.height));
        controls_.push_back(widget);
        // Id 0 marks an unnamed control: it stays in controls_ for the focus search but cannot be
        // looked up. A repeated id keeps the last control.
        if (c.id != 0) {
            items_[c.id] = widget;
        }
    }
}

void CDialog::EnsureBuilt() {
    // Builds at most once and never rebuilds, so whatever a derived dialog set up on the existing
    // controls stays.
    if (buildCount_ == 0) {
        Build();
    }
}

int CDialog::DoModal() {
    // Each run builds the window's controls afresh, so that nothing of the last run shows:
    // every control is as the template makes it and the focus goes to the first control that
    // takes it. The dialog is centred on its owner again, wherever it was left.
    Build();
    CentreOnOwner();
    // A derived OnInitDialog that returns false ends the run as cancelled, without the dialog ever
    // being shown.
    if (!OnInitDialog()) {
        return IDCANCEL;
    }
    // controls_ keeps template order, so the first enabled control that accepts Tab focus gets it.
    for (QWidget* control : controls_) {
        if ((control->focusPolicy() & Qt::TabFocus) != 0 && control->isEnabled()) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    // Any other result of exec, including a close through reject, is reported as IDCANCEL.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialog::CentreOnOwner() {
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) {
        // Clearing WA_Moved drops the position an earlier run set, so the window system places a
        // dialog that has no visible owner.
        setAttribute(Qt::WA_Moved, false);
        return;
    }
    // Placed here rather than by the toolkit, which guesses the frame of a window never shown
    // yet and so puts the first opening elsewhere than the later ones. The dialog's frame is
    // taken to be as thick as its owner's, under the same window manager.
    const QRect ownerFrame = owner->frameGeometry();
    const QRect ownerInside = owner->geometry();
    // The frame thickness on each side, taken from the owner's outer and inner rectangles.
    const QMargins frameMargins(
        ownerInside.left() - ownerFrame.left(), ownerInside.top() - ownerFrame.top(),
        ownerFrame.right() - ownerInside.right(), ownerFrame.bottom() - ownerInside.bottom());
    // For example, a 300 by 200 dialog with margins 1, 30, 1, 1 gets a frame of 302 by 231.
    QRect frame(QPoint(0, 0), size().grownBy(frameMargins));
    frame.moveCenter(ownerFrame.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps the whole frame on the available area; std::max keeps the upper bound at least the
        // lower one, so a frame wider than the screen aligns to its left edge.
        frame.moveLeft(
            std::clamp(frame.left(), available.left(),
                       std::max(available.left(), available.right() - frame.width() + 1)));
        // The same vertically: a frame taller than the available area aligns to its top.
        frame.moveTop(
            std::clamp(frame.top(), available.top(),
                       std::max(available.top(), available.bottom() - frame.height() + 1)));
    }
    // A top-level move positions the outer frame, which matches the frame rectangle computed
    // above.
    move(frame.topLeft());
}

QWidget* CDialog::GetDlgItem(int id) const {
    auto found = items_.find(id);
    // Null for an unknown id, and for every id before the first build.
    return found == items_.end() ? nullptr : found->second;
}

QLineEdit* CDialog::EditItem(int id) const {
    // Null when the id is missing or its control is not a line edit.
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

QSlider* CDialog::SliderItem(int id) const {
    return qobject_cast<QSlider*>(GetDlgItem(id));
}

void CDialog::SetDlgItemText(int id, const QString& text) {
    // Ids that are missing or are not edit boxes are ignored without any report.
    if (QLineEdit* edit = EditItem(id)) {
        edit->setText(text);
    }
}

void CDialog::SetDlgItemInt(int id, int value) {
    SetDlgItemText(id, QString::number(value));
}

QString CDialog::GetDlgItemText(int id) const {
    const QLineEdit* edit = EditItem(id);
    // An empty text for a missing or non-edit id, which then fails a numeric exchange as "not a
    // number".
    return edit ? edit->text() : QString();
}

bool CDialog::OnInitDialog() {
    // Loads member values into the controls; the override in this document calls it before
    // touching any control.
    return DoDataExchange(false);
}

bool CDialog::DoDataExchange(bool /*saving*/) {
    // The base dialog has nothing to exchange, so it always succeeds.
    return true;
}

void CDialog::OnOK() {
    // When the exchange fails, the dialog stays open with the refused text selected.
    if (DoDataExchange(true)) {
        accept();
    }
}

void CDialog::OnCancel() {
    // Calls QDialog::reject directly, because calling reject() here would loop back through the
    // override below.
    QDialog::reject();
}

void CDialog::reject() {
    // Escape and the close box arrive here, so every way of cancelling passes through OnCancel.
    OnCancel();
}

bool CDialog::RejectText(int id, const QString& request) {
    // With no UserDialogs given, a temporary default one shows the message.
    if (dialogs_ != nullptr) {
        dialogs_->ShowMessage(this, request);
    } else {
        UserDialogs().ShowMessage(this, request);
    }
    if (QLineEdit* edit = EditItem(id)) {
        edit->setFocus();
        edit->selectAll();
    }
    // Always false, so the exchange can return it as its own result.
    return false;
}

bool CDialog::ExchangeText(int id, bool saving, const QString& shown, const QString& request,
                           const std::function<bool(const QString&)>& store) {
    if (!saving) {
        // The loading direction cannot fail.
        SetDlgItemText(id, shown);
        return true;
    }
    // The || short-circuits: RejectText runs only when store refuses the trimmed text, and the
    // exchange then returns false.
    return store(GetDlgItemText(id).trimmed()) || RejectText(id, request);
}

bool CDialog::ExchangeDouble(int id, double& value, bool saving) {
    // Up to 15 significant digits, in whichever of fixed or exponent form is shorter.
    return ExchangeText(id, saving, QString::number(value, 'g', 15),
                        QStringLiteral("Veuillez entrer un nombre."),
                        [&value](const QString& text) { return ReadNumber(text, value); });
}

bool CDialog::ExchangeInt(int id, int& value, bool saving) {
    // Read back through toInt, so a fraction or a number outside int's range is refused.
    return ExchangeText(id, saving, QString::number(value),
                        QStringLiteral("Veuillez entrer un entier."),
                        [&value](const QString& text) { return ReadNumber(text, value); });
}
