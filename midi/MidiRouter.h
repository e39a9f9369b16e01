#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "MidiQueue.h"

class FernOwner;
class MidiClock;

// Takes a control change (channel 1-16, then the controller and value bytes as they came, which
// a faulty sender may leave above 127) before the handler does; returns true when it used it,
// and the handler then leaves it alone. Main thread.
using ControlChangeTaker = std::function<bool(int channel, int controller, int value)>;
// Takes a program change (channel 1-16, the program byte as it came) before the handler does;
// true when it used it. Main thread.
using ProgramChangeTaker = std::function<bool(int channel, int program)>;

// Where the MIDI input's messages go, one at a time on the main thread: the clock's messages to
// the clock, control and program changes to whoever took them (learning and knobs, scenes),
// and everything else to the fern's owner. The application owns one and gives it to those who
// take messages; each gives its taker back before it goes.
class MidiRouter {
public:
    // `notice` puts a word in the status bar.
    MidiRouter(FernOwner& owner, MidiClock& clock, std::function<void(const QString&)> notice);
    MidiRouter(const MidiRouter&) = delete;
    MidiRouter& operator=(const MidiRouter&) = delete;

    FernOwner& Owner() const { return owner_; }
    MidiClock& Clock() const { return clock_; }

    // One message: records its words in MidiState, then, unless the control change or program
    // change taker used it, HandleMidiMessage with its status and first word. Clock messages
    // (MidiClock) are recorded and go to the clock alone: they change nothing and regenerate
    // nothing. The message arrived now.
    void MidiInCallback(std::uint32_t instance, std::uint32_t param1, std::uint32_t param2);
    // The same for a message that arrived at `arrivalNs` on the steady clock.
    void MidiInCallbackAt(std::uint32_t instance, std::uint32_t param1, std::uint32_t param2,
                          std::int64_t arrivalNs);

    // Once the model has its start values: a control change on channel 1 multiplies A4[0][0]
    // by (v - previous v) / 100, v being the word's second data byte; then every message
    // regenerates the fern and repaints the view with erasing. Before that it does nothing.
    void HandleMidiMessage(std::int32_t status, std::int32_t word);
    // The same rule from a given value, with a regeneration but no repaint, and without keeping
    // the value as the previous one. Does nothing before the model has its start values.
    void ApplyControllerValue(std::int32_t ignored, std::int32_t value);

    // What a MIDI input's queue hands its messages to: MidiInCallbackAt of this router.
    MidiMessageQueue::Deliver Delivery();

    // One taker of each kind at a time; an empty one gives the messages back to the handler.
    void SetControlChangeTaker(ControlChangeTaker taker);
    void SetProgramChangeTaker(ProgramChangeTaker taker);

private:
    // A product that leaves the doubles (an infinity, or a NaN from one) is not applied: the
    // cell keeps its last finite value, which a saved file can hold and give back.
    void ScaleA4ByControllerChange(double value);

    FernOwner& owner_;
    MidiClock& clock_;
    std::function<void(const QString&)> notice_;
    ControlChangeTaker controlChangeTaker_;
    ProgramChangeTaker programChangeTaker_;
};
