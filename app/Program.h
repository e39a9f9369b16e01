#pragma once

#include "FernOwner.h"
#include "MidiClock.h"
#include "MidiInput.h"
#include "MidiRouter.h"

// What one run of vandrel is made of, made once at start-up and handed to the windows through
// their constructors: the fern's owner, the MIDI clock, the router that takes MIDI messages to
// the owner and to those who listen for them, and the MIDI input that feeds the router. A test
// makes its own, fresh for every test. Main thread.
class Program {
public:
    Program();
    // The MIDI input closes first; the Parameters dialog that start-up made for this program's
    // owner goes with it.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    FernOwner& Owner() { return owner_; }
    const FernOwner& Owner() const { return owner_; }
    MidiClock& Clock() { return clock_; }
    MidiRouter& Midi() { return router_; }
    MidiInputManager& MidiInput() { return midiInput_; }

private:
    FernOwner owner_;
    MidiClock clock_;
    MidiRouter router_;
    MidiInputManager midiInput_;
};
