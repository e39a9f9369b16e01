#pragma once

#include <QDialog>

#include "OscInput.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class StatusNotices;

// MIDI › OSC: OSC on or off, its UDP port, and whether it listens on the network or on this
// machine only. OK applies the choice at once and keeps it in the settings; when the port
// cannot be opened the dialog says why and stays open for another port.
class OscDlg : public QDialog {
    Q_OBJECT

public:
    // Settings that cannot be put back on cancel are told to the status bar through `notices`.
    OscDlg(OscInput& input, StatusNotices& notices, QWidget* parent);

    QCheckBox* EnabledBox() const { return enabled_; }
    QSpinBox* PortBox() const { return port_; }
    QCheckBox* NetworkBox() const { return network_; }
    QLabel* ProblemLabel() const { return problem_; }

    void accept() override;
    // Puts back the OSC of before when OK had changed it and failed.
    void reject() override;

private:
    void UpdateEnabled();

    OscInput& input_;
    StatusNotices& notices_;
    OscSettings before_;
    QCheckBox* enabled_ = nullptr;
    QSpinBox* port_ = nullptr;
    QCheckBox* network_ = nullptr;
    QLabel* problem_ = nullptr;
};
