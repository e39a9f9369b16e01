#pragma once

#include <memory>

#include "FernOwner.h"
#include "ImageExport.h"
#include "Messages.h"
#include "MidiClock.h"
#include "MidiInput.h"
#include "MidiRouter.h"

// The dialogs the windows ask the user through. An empty one stands for the real dialogs; a test
// gives objects of its own that answer in the user's place.
struct ProgramServices {
    std::unique_ptr<UserDialogs> dialogs;
    std::unique_ptr<ExportDialogs> exportDialogs;
};

// What one run of vandrel is made of, made once at start-up and handed to the windows through
// their constructors: the fern's owner, the MIDI clock, the router that takes MIDI messages to
// the owner and to those who listen for them, the MIDI input that feeds the router, and the
// services the windows use (the user's dialogs, the export's dialogs, the status bar's notices).
// A test makes its own, fresh for every test. Main thread.
class Program {
public:
    explicit Program(ProgramServices services = {});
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
    UserDialogs& Dialogs() { return *dialogs_; }
    ExportDialogs& Export() { return *exportDialogs_; }
    StatusNotices& Notices() { return notices_; }

private:
    // First, so that the MIDI router's notices have somewhere to go while it lives.
    std::unique_ptr<UserDialogs> dialogs_;
    std::unique_ptr<ExportDialogs> exportDialogs_;
    StatusNotices notices_;
    FernOwner owner_;
    MidiClock clock_;
    MidiRouter router_;
    MidiInputManager midiInput_;
};
