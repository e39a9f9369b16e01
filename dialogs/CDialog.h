#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <vector>

#include "DialogTemplates.h"

class QLineEdit;
class QSlider;
class UserDialogs;

// A modal dialog built from a template: controls placed from dialog units through the dialog
// font, looked up by id. OK runs the exchange in the saving direction and closes only when it
// succeeds; Cancel, Escape and the close box close at once.
class CDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // A text that is not valid is reported through `dialogs`; without them, in a message box.
    CDialog(const Resources::DialogTemplate& dialogTemplate, QWidget* parent,
            UserDialogs* dialogs = nullptr);

    // Builds the window's controls from the template, runs OnInitDialog and then the dialog
    // modally, centred on its owner; returns IDOK or IDCANCEL.
    int DoModal();

    // Builds the window from the template when it does not exist yet, without showing it.
    void EnsureBuilt();
    // How many times the controls were built; each run of the dialog builds them anew.
    int BuildCount() const { return buildCount_; }

    QWidget* GetDlgItem(int id) const;
    QLineEdit* EditItem(int id) const;
    QSlider* SliderItem(int id) const;
    void SetDlgItemText(int id, const QString& text);
    void SetDlgItemInt(int id, int value);
    QString GetDlgItemText(int id) const;

    // Pixels of a length in dialog units, across and down.
    int DialogUnitsToPixelsX(int units) const;
    int DialogUnitsToPixelsY(int units) const;

protected:
    virtual bool OnInitDialog();
    // Moves values between members and controls; returns false when a control's text is not
    // valid (the exchange then has reported it and selected the control's text).
    virtual bool DoDataExchange(bool saving);
    virtual void OnOK();
    virtual void OnCancel();

    // Reads an edit box as a number in the saving direction: on a text that is not a number,
    // reports it, selects the text and returns false.
    bool ExchangeDouble(int id, double& value, bool saving);
    bool ExchangeInt(int id, int& value, bool saving);

    void reject() override;

private:
    void Build();
    // Puts the dialog in the middle of its owner's window, on the owner's screen.
    void CentreOnOwner();
    // Writes `shown` into edit box `id` in the loading direction; in the saving direction hands
    // its trimmed text to `store`, and when that refuses it, asks for `request`.
    bool ExchangeText(int id, bool saving, const QString& shown, const QString& request,
                      const std::function<bool(const QString&)>& store);
    // Reports a text that is not valid, selects it and returns false.
    bool RejectText(int id, const QString& request);

    const Resources::DialogTemplate& template_;
    UserDialogs* dialogs_;
    std::vector<QWidget*> controls_;
    std::map<int, QWidget*> items_;
    int unitX_ = 0;  // average character width of the dialog font
    int unitY_ = 0;  // height of the dialog font
    int buildCount_ = 0;
};
