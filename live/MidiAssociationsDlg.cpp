/*
 * Shows every knob binding held behind a KnobAssociations as one table row and sends each edit
 * straight back to it. Fill rebuilds rows_ and the table together, so a table row's index is also
 * its index in rows_, which RemoveSelected relies on. Cell rows carry spin boxes and a check box
 * wired to SetCellRange and SetKnobSoftTakeover; slider rows are read-only text.
 */
#include "MidiAssociationsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "CellKnobs.h"
#include "KnobAssociations.h"
#include "ModelFigure.h"
#include "UserNumberBox.h"

namespace {

// Selectable and enabled but not editable, so no text in the table can be typed over; changes go
// only through the cell widgets.
QTableWidgetItem* Fixed(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

}  // namespace

// Shared with MidiLearn::LearnCell, so a range is learned and later edited within the same limits:
// 0 to 100 with a " %" suffix for the probability column, -CELL_RANGE_LIMIT to CELL_RANGE_LIMIT
// for any other.
QDoubleSpinBox* MakeCellRangeBox(QWidget* parent, int column, double value) {
    constexpr double MAX_PERCENT = 100.0;
    const bool percent = column == PROBABILITY_COLUMN;
    auto* box = new UserNumberBox(parent);
    box->setDecimals(CELL_RANGE_DECIMALS);
    box->setRange(percent ? 0.0 : -CELL_RANGE_LIMIT, percent ? MAX_PERCENT : CELL_RANGE_LIMIT);
    box->setValue(value);
    if (percent) {
        box->setSuffix(QStringLiteral(" %"));
    }
    return box;
}

MidiAssociationsDlg::MidiAssociationsDlg(KnobAssociations& learn, QWidget* parent)
    : QDialog(parent), learn_(learn) {
    setWindowTitle(QStringLiteral("Associations MIDI"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, COLUMNS, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Contrôleur"), QStringLiteral("Canal"),
                                       QStringLiteral("Cible"), QStringLiteral("De"),
                                       QStringLiteral("À"), QStringLiteral("Reprise en douceur")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(this);
    remove_ = buttons->addButton(QStringLiteral("&Supprimer"), QDialogButtonBox::ActionRole);
    remove_->setToolTip(QStringLiteral("Le bouton de la ligne choisie ne déplace plus rien"));
    QPushButton* close =
        buttons->addButton(QStringLiteral("&Fermer"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove_, &QPushButton::clicked, this, &MidiAssociationsDlg::RemoveSelected);
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!table_->selectionModel()->selectedRows().isEmpty()); });
    layout->addWidget(buttons);
    Fill();
    resize(640, 320);
}

void MidiAssociationsDlg::Fill() {
    // Slider bindings first, then cell bindings, in the order the table rows follow below; a cell
    // row has no slider and is known by its control alone.
    rows_.clear();
    for (const auto& [slider, control] : learn_.Bindings().All()) {
        rows_.push_back({slider, control});
    }
    for (const CellBinding& binding : learn_.Cells().All()) {
        rows_.push_back({std::nullopt, binding.control});
    }
    table_->clearContents();
    table_->setRowCount(static_cast<int>(rows_.size()));
    // Captured once for all rows, to tell whether each cell target is still in the figure.
    const FernFigure figure = CaptureFern();
    for (int row = 0; row < table_->rowCount(); ++row) {
        const Row& what = rows_[static_cast<std::size_t>(row)];
        table_->setItem(row, CONTROLLER, Fixed(QString::number(what.control.controller)));
        table_->setItem(row, CHANNEL, Fixed(QString::number(what.control.channel)));
        if (what.slider) {
            // A slider's knob spans the slider, and soft takeover is one setting for all four.
            table_->setItem(row, TARGET, Fixed(KnobAssociations::SliderName(*what.slider)));
            table_->setItem(row, FROM, Fixed(QStringLiteral("0")));
            table_->setItem(row, TO, Fixed(QStringLiteral("100")));
            table_->setItem(
                row, SOFT,
                Fixed(learn_.SoftTakeover() ? QStringLiteral("oui") : QStringLiteral("non")));
            continue;
        }
        const CellBinding* binding = learn_.Cells().Find(what.control);
        QString target = QString::fromStdString(CellName(binding->target));
        // A binding whose target the current figure lacks stays listed, marked absent, so it can
        // still be removed.
        if (!CellValue(figure, binding->target)) {
            target += QStringLiteral(" (absente de la figure)");
        }
        table_->setItem(row, TARGET, Fixed(target));
        // Captured by value: the next Fill rebuilds rows_, so the lambdas below must not refer
        // into it.
        const MidiControl control = what.control;
        // Both boxes are captured by each box's handler, so a change to either end sends the whole
        // range: with De 0 and À 1, setting À to 2 calls SetCellRange(control, 0, 2).
        std::array<QDoubleSpinBox*, 2> ends{};
        for (int end = 0; end < 2; ++end) {
            QDoubleSpinBox* box = MakeCellRangeBox(table_, binding->target.column,
                                                   end == 0 ? binding->from : binding->to);
            table_->setCellWidget(row, end == 0 ? FROM : TO, box);
            ends.at(static_cast<std::size_t>(end)) = box;
        }
        for (QDoubleSpinBox* box : ends) {
            connect(box, &QDoubleSpinBox::valueChanged, this, [this, control, ends] {
                learn_.SetCellRange(control, ends[0]->value(), ends[1]->value());
            });
        }
        // Soft takeover per knob here, unlike the slider rows' one shared setting.
        auto* soft = new QCheckBox(table_);
        soft->setChecked(binding->softTakeover);
        connect(soft, &QCheckBox::toggled, this,
                [this, control](bool on) { learn_.SetKnobSoftTakeover(control, on); });
        table_->setCellWidget(row, SOFT, soft);
    }
    table_->resizeColumnsToContents();
    remove_->setEnabled(false);
}

void MidiAssociationsDlg::RemoveSelected() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    // Copied, not referenced, because Fill at the end clears rows_ and refills it.
    const Row what = rows_.at(static_cast<std::size_t>(selected.front().row()));
    if (what.slider) {
        learn_.Unlearn(*what.slider);
    } else {
        learn_.UnlearnCell(what.control);
    }
    // Rebuilt from learn_, so the removed binding's row is gone and the rows below move up.
    Fill();
}
