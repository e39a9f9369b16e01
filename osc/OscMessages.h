#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "FernFile.h"
#include "FernModel.h"

// What OSC packets ask of vandrel. A packet is one message or a bundle of them (bundles may
// nest, their time tags are not waited for); liblo decodes each message. The addresses:
//
//   /vandrel/map/K/N v   sets number N (a to f, or p for the probability in percent) of map K,
//                        1 to MAX_MAPS in the transformations table's order (A1 is 1, the main
//                        map last); v is one number, f, d or i
//   /vandrel/preset n    loads preset slot n, 0 to 127; n is i, or f or d holding a whole number
//   /vandrel/morph s     the morph time in seconds, 0 to MAX_OSC_MORPH_SECONDS; f, d or i
//
// Anything else (another address, other arguments, a number that is not finite or out of its
// range, a packet liblo cannot read) is ignored and counted.

inline constexpr int OSC_PRESET_SLOTS = 128;
inline constexpr double MAX_OSC_MORPH_SECONDS = 3600.0;
// Columns of a map as the table has them: a to f, then the probability.
inline constexpr int OSC_CELL_COLUMNS = 7;
inline constexpr int OSC_PROBABILITY_COLUMN = 6;
// Bundles inside bundles deeper than this are ignored.
inline constexpr int MAX_OSC_BUNDLE_DEPTH = 8;

struct OscCommand {
    enum class Kind { Cell, Preset, Morph };
    Kind kind = Kind::Cell;
    // For Cell: the map by its place in the chaos game's order (0 for A1) and its column.
    int map = 0;
    int column = 0;
    // The cell's value, the slot, or the seconds.
    double value = 0;

    bool operator==(const OscCommand&) const = default;
};

// The commands of one packet in their order, and how many of its messages were ignored.
struct OscDecoded {
    std::vector<OscCommand> commands;
    std::uint64_t ignored = 0;
};

// Decodes one UDP datagram; appends to `decoded`. Any bytes at all.
void DecodeOscPacket(const std::uint8_t* data, std::size_t size, OscDecoded& decoded);

// Commands waiting for the main thread hold one entry per cell, one for the preset and one for
// the morph time: a newer command replaces the older one of its kind and goes last, so that the
// waiting list never holds more than MAX_PENDING_OSC_COMMANDS and applying it leaves the figure
// as applying every command in turn would.
inline constexpr std::size_t MAX_PENDING_OSC_COMMANDS = MAX_MAPS * OSC_CELL_COLUMNS + 2;
void MergeOscCommand(std::vector<OscCommand>& pending, const OscCommand& command);

// The figure with the cell of a Cell command set as typing it in the table does (a probability
// is put within 0 to 100 first), or nothing when the figure has no such map or the edit is
// refused.
std::optional<FernFigure> WithOscCell(const FernFigure& figure, const OscCommand& command);
