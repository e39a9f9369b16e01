#pragma once

#include <QString>

#include "CellKnobs.h"
#include "MidiBindings.h"

// The knobs' bindings as MIDI › Associations shows and changes them: the sliders' and the
// cells', the soft takeover, a cell's range, and the removal of a binding. MidiLearn keeps
// them; the dialog sees no more of it than this.
class KnobAssociations {
public:
    virtual ~KnobAssociations() = default;

    virtual const MidiBindings& Bindings() const = 0;
    virtual const CellKnobs& Cells() const = 0;
    // Soft takeover for the sliders' knobs.
    virtual bool SoftTakeover() const = 0;

    virtual void Unlearn(int sliderId) = 0;
    virtual void UnlearnCell(const MidiControl& control) = 0;
    virtual bool SetCellRange(const MidiControl& control, double from, double to) = 0;
    virtual void SetKnobSoftTakeover(const MidiControl& control, bool on) = 0;

    // A live slider of the Parameters dialog as the user reads it: "A4[0][1]".
    static QString SliderName(int sliderId);

protected:
    KnobAssociations() = default;
    KnobAssociations(const KnobAssociations&) = default;
    KnobAssociations& operator=(const KnobAssociations&) = default;
};
