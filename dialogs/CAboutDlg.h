#pragma once

#include "CDialog.h"

// The About box: the program's name, version and icon, and how to change the fern's size.
class CAboutDlg : public CDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
