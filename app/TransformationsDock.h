#pragma once

#include <QDockWidget>
#include <QPersistentModelIndex>
#include <array>
#include <set>
#include <string>
#include <utility>

#include "FernFile.h"

class FernOwner;
struct FernChange;
class MidiLearn;
class StatusNotices;

class QAction;
class QMainWindow;
class QMenu;
class QTableWidget;
class QToolBar;

// Affichage › Transformations: one row per map of the figure (not the zero maps that fill the
// model up to four) in the chaos game's order, the main map last, with its six coefficients, its
// weight (the p column: a probability in percent until one is typed) and its colour. Numbers
// show six significant digits, their editor the whole value. A number is
// typed in place or turned with the mouse wheel; a colour is chosen by activating its swatch
// (a double click, Entrée); the dock's toolbar and the rows' context menu
// add, copy, remove, reorder the maps and share the probabilities by area. Every change goes
// through the fern's owner as one undo step, and the table follows the owner: after each change,
// undo, redo, file opened or MIDI message, and when the selected map changes.
class TransformationsDock : public QDockWidget {
    Q_OBJECT

public:
    enum Command { ADD, DUPLICATE, REMOVE, MOVE_UP, MOVE_DOWN, MAKE_MAIN, AREA_PROBABILITIES };
    static constexpr int COMMANDS = AREA_PROBABILITIES + 1;
    // The colour swatch's column, after the six coefficients and the probability.
    static constexpr int COLOUR_COLUMN = 7;

    // Tells the status bar through `notices` why a change was refused.
    TransformationsDock(FernOwner& owner, StatusNotices& notices, QWidget* parent = nullptr);

    // The context menu's knob items go to `learn`, which puts knobs on the cells.
    void ConnectKnobs(MidiLearn* learn);
    ~TransformationsDock() override;

    QTableWidget* Table() const { return table_; }
    QAction* CommandAction(Command command) const { return commands_[command]; }

    // Brings the rows up to the owner's figure and selection; while the dock is hidden it only
    // notes that they are behind. A cell being edited keeps what is typed in it.
    void Refresh();
    // The text typed into a number cell (a coefficient, or the probability in percent): applied
    // as one step, or refused with a notice in the status bar. True when the figure changed.
    bool CommitText(int map, int column, const QString& text);
    // The wheel over a number cell: `steps` steps of a size that fits the value, ten times finer
    // when `fine`; the steps of one cell that follow each other make one undo step.
    bool StepCell(int map, int column, int steps, bool fine);
    // The whole value of a number cell, as its editor opens on it.
    QString EditText(const FernFigure& figure, int map, int column) const;
    void Run(Command command);
    // Opens the colour chooser for map `map`, titled "Couleur de A2", and applies the colour
    // chosen with OK.
    void ChooseColour(int map);
    // Gives map `map` the colour `colour` as one step, "la couleur de A2". True when the look
    // changed.
    bool SetMapColour(int map, const QColor& colour);
    // The context menu of a cell (column -1 for a row's header): the commands, and for a number
    // cell the MIDI entries. The caller owns it.
    QMenu* MakeContextMenu(int map, int column);

signals:
    // The next controller turned should drive this cell (column 0 to 5: a to f, 6: the
    // probability).
    void learnCellRequested(int map, int column);
    // A knob should take this cell over only after passing its value.
    void softTakeoverRequested(int map, int column, bool on);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts a word in the status bar.
    void Notice(const std::string& text);

    FernOwner& owner_;
    StatusNotices& notices_;
    class CellDelegate;

    void BuildCommands(QToolBar* bar);
    void UpdateCommands();
    void OnSelectionChanged();
    // Applies `figure` as the step `change`, then selects `select` (unless -2).
    bool Apply(const FernFigure& figure, const FernChange& change, int select);
    static double CellValue(const FernFigure& figure, int map, int column);
    // A number cell's text: the value at six significant digits.
    QString CellText(const FernFigure& figure, int map, int column) const;
    // The columns as wide as their numbers; narrower too only when `shrink`.
    void FitColumns(bool shrink);

    QTableWidget* table_ = nullptr;
    std::array<QAction*, COMMANDS> commands_{};
    int observer_ = 0;
    bool updating_ = false;
    bool stale_ = true;
    // What the rows show, to skip the refreshes that would change nothing.
    FernFigure shown_;
    int shownSelection_ = -2;
    // The cell whose editor is open.
    QPersistentModelIndex editing_;
    int wheelRemainder_ = 0;
    std::set<std::pair<int, int>> softTakeover_;
};

// Puts the dock where the settings left it (docked on a side or floating, shown or hidden), or
// hidden on the right when they say nothing usable.
void RestoreDockPlacement(QMainWindow& window, QDockWidget& dock);
// Writes where the dock is and whether it is shown.
void WriteDockPlacement(const QMainWindow& window, const QDockWidget& dock);
