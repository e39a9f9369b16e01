#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FernFile.h"
#include "MidiBindings.h"

class FernOwner;

// Knobs on the cells of the figure: any coefficient of any map, or its probability. A knob
// turned from 0 to 127 sweeps its cell linearly from one end of its range to the other; the
// change goes through the fern's owner, and a knob's run of changes is one undo step.

// A cell: the map by its place in the chaos game's order (A1 is 0, the main map last) and the
// column, 0 to 5 for a to f, PROBABILITY_COLUMN for the map's probability in percent.
struct CellTarget {
    int map = 0;
    int column = 0;

    bool operator==(const CellTarget&) const = default;
};

inline constexpr int PROBABILITY_COLUMN = 6;
inline constexpr int CELL_COLUMNS = 7;
// What the range boxes offer for a coefficient: wide enough for any figure one means to draw.
inline constexpr double CELL_RANGE_LIMIT = 1e6;
inline constexpr int CELL_RANGE_DECIMALS = 6;

// A knob on a cell: controller value 0 gives `from`, 127 gives `to`.
struct CellBinding {
    MidiControl control{};
    CellTarget target;
    double from = 0;
    double to = 0;
    bool softTakeover = false;

    bool operator==(const CellBinding&) const = default;
};

// True for a map index below MAX_MAPS and a column 0 to PROBABILITY_COLUMN.
bool IsCellTarget(const CellTarget& target);
// "A2.e", "A4.p".
std::string CellName(const CellTarget& target);

// The cell's value in the figure (the probability in percent), or nothing when the figure has
// no such map.
std::optional<double> CellValue(const FernFigure& figure, const CellTarget& target);
// The figure with the cell set to `value`. For the probability the other maps keep theirs and
// the bounds become the running sums divided by their total. Nothing when the map is not there,
// the value is not finite, or the probabilities would add up to 0.
std::optional<FernFigure> WithCellValue(const FernFigure& figure, const CellTarget& target,
                                        double value);

// What a range becomes before a binding takes it: for the probability both ends are put within
// 0 to 100. Nothing when an end is not finite.
std::optional<std::pair<double, double>> CheckedRange(const CellTarget& target, double from,
                                                      double to);
// The range offered when a cell is learned: its value ± 1 (−1 to 1 when the map is not there),
// checked as above.
std::pair<double, double> DefaultRange(const FernFigure& figure, const CellTarget& target);
// The cell value of a controller value 0 to 127 (clamped).
double KnobValue(const CellBinding& binding, int value);

// How the settings keep a binding: key "<channel>:<controller>", value
// "<map>,<column>,<from>,<to>,<soft 0/1>". Parsing is strict; the range is checked.
std::string CellBindingText(const CellBinding& binding);
std::optional<CellBinding> ParseCellBinding(const std::string& key, const std::string& value);

// The knobs on cells. A knob drives one cell and a cell follows one knob. Main thread.
class CellKnobs {
public:
    explicit CellKnobs(FernOwner& owner) : owner_(owner) {}

    // Binds the knob to the cell with a checked range; the knob's and the cell's earlier
    // bindings go. False (nothing changes) for a target or range that cannot be.
    bool Bind(const CellBinding& binding);
    bool Unbind(const MidiControl& control);
    const CellBinding* Find(const MidiControl& control) const;
    const CellBinding* FindCell(const CellTarget& target) const;
    const std::vector<CellBinding>& All() const { return bindings_; }
    bool SetRange(const MidiControl& control, double from, double to);
    bool SetSoftTakeover(const MidiControl& control, bool on);

    // A value of the knob: moves its cell through the fern's owner, unless soft takeover holds
    // it until the knob passes the cell's value. Nothing when the map is not in the figure or
    // the result is refused.
    void Turn(const MidiControl& control, int value);

    // Group MIDI/CellControls of the settings. A malformed entry is dropped from the settings
    // with one line on standard error.
    void Load();
    void Save() const;

private:
    FernOwner& owner_;
    // Soft takeover, per knob: where it was last and whether it holds its cell.
    struct KnobState {
        std::optional<double> position;
        std::optional<double> placed;
        bool caught = false;
    };

    std::vector<CellBinding> bindings_;
    std::map<std::pair<int, int>, KnobState> knobs_;
};
