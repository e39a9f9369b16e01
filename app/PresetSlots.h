#pragma once

#include <QString>

#include "FernFile.h"

// The presets a controller recalls with Program Change: 128 slots, slot n being the IFS file
// NNN.ifs (three digits) in the presets folder of the user's data folder. A slot holds a figure
// with its view and its look, written whole or not at all; any IFS file put there by hand is a
// slot too.

inline constexpr int PRESET_SLOTS = 128;

// $XDG_DATA_HOME/vandrel/presets, ~/.local/share/vandrel/presets without it.
QString PresetFolder();
// The file of slot 0 to 127: ".../presets/005.ifs".
QString PresetPath(int slot);

struct PresetSlot {
    enum class State {
        Empty,   // no file
        Figure,  // a figure, read as opening the file would read it
        Broken,  // a file that gives no figure: `reason` says why, in French
    };
    State state = State::Empty;
    FernFigure figure;
    // The entry's name in the file, for the list; empty when it has none.
    QString name;
    QString reason;
};

// Reads slot `slot` (0 to 127); a number outside is an empty slot.
PresetSlot ReadPresetSlot(int slot);
// Writes the figure (with its view and look) into the slot under the entry name `name`, making
// the folder when needed; false with the French reason otherwise, the slot as it was.
bool WritePresetSlot(int slot, const FernFigure& figure, const QString& name, QString* reason);
// Removes the slot's file; true when the slot is empty afterwards, else false with the reason.
bool ClearPresetSlot(int slot, QString* reason);

// What the list of slots shows for a slot: "005 — fougere (4 transformations)", "005 — vide",
// "005 — illisible : <reason>".
QString PresetSlotText(int slot, const PresetSlot& preset);
