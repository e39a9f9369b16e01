// The decoding of OSC packets into commands, their merging while they wait for the main thread,
// and a cell command applied to a figure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "FernEdit.h"
#include "FernFile.h"
#include "OscMessages.h"
#include "OscPackets.h"

namespace {

using Kind = OscCommand::Kind;
// NaN and infinity serve only as arguments that must be ignored, never turned into commands.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Runs the decoder over one whole packet and returns what it filled in: the commands it made and
// how many messages it ignored.
OscDecoded Decode(const std::vector<std::uint8_t>& bytes) {
    OscDecoded decoded;
    DecodeOscPacket(bytes.data(), bytes.size(), decoded);
    return decoded;
}

TEST(OscDecode, EachAddressGivesItsCommand) {
    struct Case {
        const char* path;
        std::vector<OscArg> args;
        OscCommand command;
    };
    // Each row takes the command's map from the address number minus one (1 gives 0, 32 gives 31)
    // and its column from the letter: here a gives 0, b 1, e 4, f 5 and p 6. Float, double and
    // integer arguments all become the double value.
    const Case cases[] = {
        {"/vandrel/map/1/a", {{'f', 0.5}}, {Kind::Cell, 0, 0, 0.5}},
        {"/vandrel/map/4/f", {{'d', -1.25}}, {Kind::Cell, 3, 5, -1.25}},
        {"/vandrel/map/2/e", {{'i', 2}}, {Kind::Cell, 1, 4, 2.0}},
        {"/vandrel/map/32/p", {{'f', 50}}, {Kind::Cell, 31, 6, 50.0}},
        {"/vandrel/preset", {{'i', 5}}, {Kind::Preset, 0, 0, 5.0}},
        {"/vandrel/preset", {{'f', 127}}, {Kind::Preset, 0, 0, 127.0}},
        {"/vandrel/preset", {{'i', 0}}, {Kind::Preset, 0, 0, 0.0}},
        {"/vandrel/morph", {{'f', 1.5}}, {Kind::Morph, 0, 0, 1.5}},
        {"/vandrel/morph", {{'i', 0}}, {Kind::Morph, 0, 0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OscDecoded decoded = Decode(OscPacket(c.path, c.args));
        EXPECT_EQ(decoded.ignored, 0u);
        EXPECT_EQ(decoded.commands, std::vector<OscCommand>{c.command});
    }
}

// A float argument is the number it was written as, 0.3 and not 0.300000011920929, which the
// table would show as 0,3000000119; doubles and integers come as they are.
TEST(OscDecode, AFloatIsTheShortDecimalItWasWrittenAs) {
    // These values are not exact in float, or lie at its range's ends. Each must come back equal
    // to the double literal and still round to the same float.
    const double numbers[] = {0.3, -0.1, 2.7, 123.456, 1e-7, 0.5, 16777216.0, 3.4028235e38};
    for (const double number : numbers) {
        SCOPED_TRACE(number);
        const OscDecoded decoded = Decode(OscPacket("/vandrel/map/1/e", {{'f', number}}));
        ASSERT_EQ(decoded.commands.size(), 1u);
        EXPECT_EQ(decoded.commands[0].value, number);
        EXPECT_EQ(static_cast<float>(decoded.commands[0].value), static_cast<float>(number));
    }
    // A double argument skips that rounding: 0.30000001 stays exactly as sent.
    const OscDecoded asDouble = Decode(OscPacket("/vandrel/map/1/e", {{'d', 0.30000001}}));
    ASSERT_EQ(asDouble.commands.size(), 1u);
    EXPECT_EQ(asDouble.commands[0].value, 0.30000001);
}

TEST(OscDecode, MessagesThatAskNothingKnownAreIgnoredAndCounted) {
    struct Case {
        const char* what;
        const char* path;
        std::vector<OscArg> args;
    };
    // Each row must give no command and count once as ignored. The rows cover unknown or partial
    // addresses, patterns, maps outside 1 to 32, unknown or extra letters, and wrong argument
    // types or counts. They also cover non-finite values, presets that are not whole numbers from
    // 0 to 127, and morphs that are negative, huge or infinite.
    const Case cases[] = {
        {"unknown address", "/vandrel/zoom", {{'f', 1}}},
        {"another program's", "/1/fader1", {{'f', 0.5}}},
        {"address prefix only", "/vandrel/map", {{'f', 0.5}}},
        {"a pattern", "/vandrel/map/*/a", {{'f', 0.5}}},
        {"map 0", "/vandrel/map/0/a", {{'f', 0.5}}},
        {"map 33", "/vandrel/map/33/a", {{'f', 0.5}}},
        {"map 99", "/vandrel/map/99/a", {{'f', 0.5}}},
        {"negative map", "/vandrel/map/-1/a", {{'f', 0.5}}},
        {"huge map", "/vandrel/map/99999999999999999999/a", {{'f', 0.5}}},
        {"no map", "/vandrel/map//a", {{'f', 0.5}}},
        {"letter z", "/vandrel/map/1/z", {{'f', 0.5}}},
        {"two letters", "/vandrel/map/1/ab", {{'f', 0.5}}},
        {"capital letter", "/vandrel/map/1/A", {{'f', 0.5}}},
        {"trailing slash", "/vandrel/map/1/a/", {{'f', 0.5}}},
        {"a string", "/vandrel/map/1/a", {{'s', 0, "0.5"}}},
        {"a boolean", "/vandrel/map/1/a", {{'T'}}},
        {"a 64-bit integer", "/vandrel/map/1/a", {{'h', 1}}},
        {"no argument", "/vandrel/map/1/a", {}},
        {"two arguments", "/vandrel/map/1/a", {{'f', 0.5}, {'f', 0.5}}},
        {"NaN", "/vandrel/map/1/a", {{'f', NaN}}},
        {"NaN double", "/vandrel/map/1/b", {{'d', NaN}}},
        {"infinity", "/vandrel/map/1/a", {{'f', INF}}},
        {"minus infinity", "/vandrel/map/1/p", {{'d', -INF}}},
        {"preset 128", "/vandrel/preset", {{'i', 128}}},
        {"preset -1", "/vandrel/preset", {{'i', -1}}},
        {"preset 2.5", "/vandrel/preset", {{'f', 2.5}}},
        {"preset NaN", "/vandrel/preset", {{'f', NaN}}},
        {"preset as text", "/vandrel/preset", {{'s', 0, "5"}}},
        {"negative morph", "/vandrel/morph", {{'f', -1}}},
        {"endless morph", "/vandrel/morph", {{'d', 1e9}}},
        {"infinite morph", "/vandrel/morph", {{'f', INF}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OscDecoded decoded = Decode(OscPacket(c.path, c.args));
        EXPECT_TRUE(decoded.commands.empty());
        EXPECT_EQ(decoded.ignored, 1u);
    }
}

TEST(OscDecode, BundlesGiveTheirMessagesInOrderAndBrokenPacketsAreIgnored) {
    const auto a = OscPacket("/vandrel/map/1/a", {{'f', 0.25}});
    const auto b = OscPacket("/vandrel/map/2/b", {{'f', 0.75}});
    const auto bad = OscPacket("/vandrel/zoom", {{'f', 1}});
    // Nested bundles give their messages depth-first in order. The unknown address inside counts
    // as one ignored, and the empty bundle adds nothing.
    const OscDecoded nested = Decode(OscBundle({a, OscBundle({bad, b}), OscBundle({})}));
    EXPECT_EQ(nested.commands,
              (std::vector<OscCommand>{{Kind::Cell, 0, 0, 0.25}, {Kind::Cell, 1, 1, 0.75}}));
    EXPECT_EQ(nested.ignored, 1u);

    std::vector<std::uint8_t> deep = a;
    // Wraps the message in MAX_OSC_BUNDLE_DEPTH + 1 bundles, one level past the limit, so nothing
    // inside may be decoded.
    for (int depth = 0; depth <= MAX_OSC_BUNDLE_DEPTH; ++depth) {
        deep = OscBundle({deep});
    }
    EXPECT_TRUE(Decode(deep).commands.empty());

    // An element's size that runs past the end: what comes before it still counts.
    std::vector<std::uint8_t> overrun = OscBundle({a, b});
    // Dropping the last four bytes leaves b's element size claiming more bytes than remain.
    overrun.resize(overrun.size() - 4);
    const OscDecoded cut = Decode(overrun);
    EXPECT_EQ(cut.commands, (std::vector<OscCommand>{{Kind::Cell, 0, 0, 0.25}}));
    EXPECT_EQ(cut.ignored, 1u);

    std::vector<std::uint8_t> huge = OscBundle({});
    // This element's OSC size prefix claims far more bytes than follow, so it must be counted once
    // as ignored, not read.
    huge.insert(huge.end(), {0x7f, 0xff, 0xff, 0xff, '/', 'x', 0, 0});
    EXPECT_EQ(Decode(huge).ignored, 1u);

    // A 16-character address padded to 20 bytes, then a type tag string without OSC's leading
    // comma. The explicit length 24 keeps the embedded nulls.
    const std::string noTypes("/vandrel/map/1/a\0\0\0\0?\0\0\0", 24);
    std::vector<std::uint8_t> unterminated = a;
    // Ten bytes cut the address before its terminating null.
    unterminated.resize(10);
    std::vector<std::uint8_t> shortArgument = a;
    // Two bytes short, the float argument is incomplete.
    shortArgument.resize(shortArgument.size() - 2);
    // Every broken packet, from empty to all 0xff bytes, must give no command and count once as
    // ignored.
    const std::vector<std::vector<std::uint8_t>> broken = {
        {},
        {0},
        {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0},
        std::vector<std::uint8_t>(noTypes.begin(), noTypes.end()),
        unterminated,
        shortArgument,
        std::vector<std::uint8_t>(64, 0xff),
    };
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(i);
        const OscDecoded decoded = Decode(broken[i]);
        EXPECT_TRUE(decoded.commands.empty());
        EXPECT_EQ(decoded.ignored, 1u);
    }
}

// What the commands do, told apart only as far as the main thread tells them: a preset load
// replaces every cell.
struct Effects {
    // Keyed by map and column, it keeps only the latest value per cell, so repeated sets of one
    // cell come to the same effect however many are merged away.
    std::map<std::pair<int, int>, double> cells;
    double preset = -1;
    double morph = -1;

    void Apply(const OscCommand& command) {
        switch (command.kind) {
            case Kind::Cell:
                cells[{command.map, command.column}] = command.value;
                break;
            case Kind::Preset:
                // Cells set before a preset stop mattering here, so a merge may drop them and
                // still match.
                cells.clear();
                preset = command.value;
                break;
            case Kind::Morph:
                morph = command.value;
                break;
        }
    }
    // Compares cells, preset and morph together, so the merged and unmerged runs must agree on all
    // three.
    bool operator==(const Effects&) const = default;
};

TEST(OscMerge, AFloodWaitsInABoundedListThatEndsWhereEveryCommandInTurnWould) {
    // A fixed seed makes every round repeat the same commands.
    std::mt19937 random(20);
    for (int round = 0; round < 50; ++round) {
        std::vector<OscCommand> pending;
        Effects applied;
        Effects fromStart;
        for (int n = 0; n < 2000; ++n) {
            OscCommand command;
            const unsigned pick = random() % 40;
            // About one command in forty is a preset and one in forty a morph; the rest set cells.
            command.kind = pick == 0 ? Kind::Preset : pick == 1 ? Kind::Morph : Kind::Cell;
            // Even rounds use only four maps, so cells repeat often and merging is pressed hard.
            // Odd rounds spread over all MAX_MAPS.
            command.map = static_cast<int>(random() % (round % 2 == 0 ? 4 : MAX_MAPS));
            command.column = static_cast<int>(random() % OSC_CELL_COLUMNS);
            command.value = static_cast<double>(random() % 1000);
            // pending gets the merged command, while fromStart applies every command in order; the
            // two must end alike.
            MergeOscCommand(pending, command);
            fromStart.Apply(command);
            // However long the flood, merging must never let the list grow past
            // MAX_PENDING_OSC_COMMANDS.
            ASSERT_LE(pending.size(), MAX_PENDING_OSC_COMMANDS);
            // Now and then the main thread takes what waits.
            if (random() % 300 == 0) {
                for (const OscCommand& each : pending) {
                    applied.Apply(each);
                }
                pending.clear();
            }
        }
        // Applies what still waits at the end, as the main thread would on its next turn.
        for (const OscCommand& each : pending) {
            applied.Apply(each);
        }
        EXPECT_EQ(applied, fromStart);
    }
}

TEST(OscCells, ACellIsSetAsTheTableSetsItAndAMissingMapOrABadValueChangesNothing) {
    FernFigure figure;
    // The figure has three maps, so map index 3 does not exist.
    figure.maps = {
        {0.1, 0, 0, 0.1, 0, 0}, {0.5, 0, 0, 0.5, 1, 0}, {0.85, 0.04, -0.04, 0.85, 0, 1.6}};
    figure.bounds = BoundsFromProbabilities({0.25, 0.25, 0.5});
    const auto cell = [](int map, int column, double value) {
        return OscCommand{Kind::Cell, map, column, value};
    };
    // Two results match when both are empty, or both hold figures whose maps SameMaps finds equal.
    const auto same = [](const std::optional<FernFigure>& x, const std::optional<FernFigure>& y) {
        return x.has_value() == y.has_value() && (!x || SameMaps(*x, *y));
    };
    const std::optional<FernFigure> moved = WithOscCell(figure, cell(1, 4, -2.5));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->maps[1].e, -2.5);
    // The OSC path must agree with the table's own SetMapValue on the whole figure, not only the
    // changed field.
    EXPECT_TRUE(same(moved, SetMapValue(figure, 1, 4, -2.5).figure));
    // A probability is put within 0 to 100 %, as the table's boxes do.
    EXPECT_TRUE(same(WithOscCell(figure, cell(0, 6, 150)), SetMapValue(figure, 0, 6, 100).figure));
    EXPECT_TRUE(same(WithOscCell(figure, cell(0, 6, -5)), SetMapValue(figure, 0, 6, 0).figure));
    // A missing map, a NaN value and a non-cell command each give no figure.
    EXPECT_FALSE(WithOscCell(figure, cell(3, 0, 1)));
    EXPECT_FALSE(WithOscCell(figure, cell(0, 0, NaN)));
    EXPECT_FALSE(WithOscCell(figure, {Kind::Preset, 0, 0, 1}));
}

}  // namespace
