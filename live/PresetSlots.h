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
        Empty,    // no file
        Figure,   // a figure, read as opening the file would read it
        Broken,   // a file that gives no figure, or a name that leads to no file (a loop of
                  // links): `reason` says why, in French
        NotFile,  // a folder, a named pipe, a socket or a device, itself or at the end of a
                  // link: never read, written or removed; `reason` says what it is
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
// Removes the slot's file, or the link that stands for it; true when the slot is empty
// afterwards, else false with the reason. What is not a file (a folder...) is left alone.
bool ClearPresetSlot(int slot, QString* reason);
// What to do after writing or emptying the slot failed, in French, as one clause: about the
// slot itself when it is what stands in the way (something other than a file, a link that
// leads nowhere, a file protected against writing), else about the presets folder.
QString PresetSlotRemedy(int slot);

// What the list of slots shows for a slot: "005 — fougere (4 transformations)", "005 — vide",
// "005 — illisible : <reason>", "005 — pas un fichier de figure".
QString PresetSlotText(int slot, const PresetSlot& preset);
