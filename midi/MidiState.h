#pragma once

#include <array>
#include <cstdint>
#include <string>

// The product name of the controller that drives the fern: the first 21 characters of an input
// port's own name are compared with it.
inline constexpr char MIDI_DEVICE_NAME[] = "Axiom Pro 61 USB A In";
// Replaces MIDI_DEVICE_NAME when set and not empty; compared over its own length.
inline constexpr char MIDI_DEVICE_ENV[] = "VANDREL_MIDI_DEVICE";
inline constexpr char MIDI_OPEN_ERROR[] = "There was an error opening the default MIDI In device!";

// What the device search keeps of one input port.
struct MidiInCaps {
    std::string productName;
};

inline constexpr std::size_t MIDI_CAPS_SIZE = 21;

// The process-wide MIDI variables: the device search's results and the last message's words.
// All but the search's are written on the main thread only, where every message is handled.
namespace MidiState {

extern std::uint32_t midiDeviceCount;
// The matching port's index, or midiDeviceCount when none matched.
extern std::int32_t midiDeviceIndex;
// Records of the first ports only; the search goes on past them without recording.
extern std::array<MidiInCaps, MIDI_CAPS_SIZE> midiCaps;

extern std::uint32_t midiInstance;
// Status in bits 0-7, first data byte in bits 8-15, second in bits 16-23.
extern std::uint32_t midiParam1;
// Milliseconds from the start of input to the message's arrival.
extern std::uint32_t midiParam2;
extern std::int32_t midiStatus;
extern std::int32_t midiData1;
// Value of the last control change on channel 1; never reset.
extern double lastControllerValue;

}  // namespace MidiState
