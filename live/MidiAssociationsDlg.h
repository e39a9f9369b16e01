#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "MidiBindings.h"

class KnobAssociations;
class QDoubleSpinBox;
class QPushButton;
class QTableWidget;

// A box for one end of a cell's range: a percentage 0 to 100 for the probability column.
QDoubleSpinBox* MakeCellRangeBox(QWidget* parent, int column, double value);

// MIDI › Associations: one row per knob, on a Parameters slider or on a cell of the figure,
// with its controller, channel, target, range and soft takeover. A cell's range and soft
// takeover can be changed in place and any binding removed; every change is kept in the
// settings at once.
class MidiAssociationsDlg : public QDialog {
    Q_OBJECT

public:
    enum Column { CONTROLLER, CHANNEL, TARGET, FROM, TO, SOFT, COLUMNS };

    MidiAssociationsDlg(KnobAssociations& learn, QWidget* parent);

    QTableWidget* Table() const { return table_; }
    QPushButton* RemoveButton() const { return remove_; }

private:
    // What a row stands for: a slider's binding, or a knob's on a cell.
    struct Row {
        std::optional<int> slider;
        MidiControl control;
    };

    void Fill();
    void RemoveSelected();

    KnobAssociations& learn_;
    QTableWidget* table_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::vector<Row> rows_;
};
