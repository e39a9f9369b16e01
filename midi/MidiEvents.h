#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr std::int32_t CONTROL_CHANGE_CHANNEL_1 = 0xB0;
inline constexpr std::int32_t CHANNEL_PRESSURE_CHANNEL_1 = 0xD0;

// Packs a short message as the first message word: status in bits 0-7, first data byte in
// 8-15, second in 16-23, missing bytes 0, bytes past the third ignored. An empty message and
// system exclusive (0xF0 ... 0xF7) give nothing.
std::optional<std::uint32_t> PackShortMessage(const unsigned char* bytes, std::size_t count);

// One message on the main thread: records its words in MidiState, then HandleMidiMessage with
// its status and first word.
void MidiInCallback(std::uint32_t instance, std::uint32_t param1, std::uint32_t param2);

// Once the model has its start values: a control change on channel 1 multiplies A4[0][0] by
// (v - previous v) / 100, v being the word's second data byte; then every message regenerates
// the fern and repaints the view with erasing. Before that it does nothing.
void HandleMidiMessage(std::int32_t status, std::int32_t word);

// The same rule from a given value, with a regeneration but no repaint, and without keeping
// the value as the previous one. Does nothing before the model has its start values.
void ApplyControllerValue(std::int32_t ignored, std::int32_t value);

// The readout of the last message, line by line.
struct MidiStatusLine {
    int y;
    std::array<char, 64> text;
};
std::vector<MidiStatusLine> MidiStatusLines();
