/*
 * Checks how a MIDI input is found and named. It covers the product name taken from an ALSA or
 * JACK port name, the prefix match against the wanted name and its environment override, and the
 * search that leaves its results in MidiState. It also checks opening when no controller matches,
 * the settings text of a MidiChoice, the text and slider position of a bound control, and the
 * one-to-one rule of MidiBindings.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "MidiBindings.h"
#include "MidiChoice.h"
#include "MidiDevices.h"
#include "MidiInput.h"
#include "MidiState.h"
#include "Program.h"

namespace {

// Sets an environment variable for the life of the object and puts back the earlier value.
class ScopedEnv {
public:
    // The earlier value is copied into a string before setenv or unsetenv runs, because those
    // calls may overwrite the text that getenv pointed to; a null value removes the variable for
    // the object's life.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // An empty old_ means the variable did not exist, so it is removed again; a variable that
    // existed, even one set to the empty text, gets its text back.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// For ALSA the name is what follows the first colon, with a trailing address removed: "Synth:Port
// 1:2 128:0" gives "Port 1:2", while "Port 2 128" has no colon in its last word and is kept whole.
// For JACK only the text before the first colon goes, and later colons and addresses stay.
TEST(MidiProductNameTest, IsThePortsOwnName) {
    struct Case {
        MidiSystem system;
        const char* port;
        const char* product;
    };
    const Case cases[] = {
        {MidiSystem::Alsa, "Axiom Pro 61:Axiom Pro 61 USB A In 20:0", "Axiom Pro 61 USB A In"},
        {MidiSystem::Alsa, "Midi Through:Midi Through Port-0 14:0", "Midi Through Port-0"},
        {MidiSystem::Alsa, "Synth:Port 1:2 128:0", "Port 1:2"},
        {MidiSystem::Alsa, "Synth:Port 2 128", "Port 2 128"},
        {MidiSystem::Alsa, "Synth:Port", "Port"},
        {MidiSystem::Alsa, "no colon", "no colon"},
        {MidiSystem::Jack, "RtMidi Output Client:Axiom Pro 61 USB A In", "Axiom Pro 61 USB A In"},
        {MidiSystem::Jack, "system:midi_capture_1", "midi_capture_1"},
        {MidiSystem::Jack, "a2j:Keys [20] (capture): Keys MIDI 1",
         "Keys [20] (capture): Keys MIDI 1"},
        {MidiSystem::Jack, "client:port 20:0", "port 20:0"},
        {MidiSystem::Jack, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(ProductName(c.system, c.port), c.product);
    }
}

// The product matches when it begins with the wanted name, compared case-sensitively over the
// wanted name's length only: "Axiom Pro 61 USB A Inferior" matches, and the shorter "Axiom Pro 61"
// does not.
TEST(MidiDeviceNameTest, ComparesTheWantedNamesLengthCaseSensitively) {
    struct Case {
        const char* product;
        const char* wanted;
        bool match;
    };
    const Case cases[] = {
        {"Axiom Pro 61 USB A In", MIDI_DEVICE_NAME, true},
        {"Axiom Pro 61 USB A In 2", MIDI_DEVICE_NAME, true},
        {"Axiom Pro 61 USB A Inferior", MIDI_DEVICE_NAME, true},
        {"axiom pro 61 usb a in", MIDI_DEVICE_NAME, false},
        {"Axiom Pro 61", MIDI_DEVICE_NAME, false},
        {"Axiom Pro 61 USB A Io", MIDI_DEVICE_NAME, false},
        {"", MIDI_DEVICE_NAME, false},
        {"Keystation 49 MIDI 1", "Keystation", true},
        {"Keystation", "Keystation 49", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " / " + c.wanted);
        EXPECT_EQ(MatchesDeviceName(c.product, c.wanted), c.match);
    }
}

// Each block puts the variable back on leaving, so the three settings stay apart; an empty value
// counts as unset and gives MIDI_DEVICE_NAME.
TEST(MidiDeviceNameTest, EnvironmentReplacesTheNameUnlessEmpty) {
    {
        ScopedEnv env(MIDI_DEVICE_ENV, nullptr);
        EXPECT_EQ(WantedDeviceName(), MIDI_DEVICE_NAME);
    }
    {
        ScopedEnv env(MIDI_DEVICE_ENV, "Keystation");
        EXPECT_EQ(WantedDeviceName(), "Keystation");
    }
    {
        ScopedEnv env(MIDI_DEVICE_ENV, "");
        EXPECT_EQ(WantedDeviceName(), MIDI_DEVICE_NAME);
    }
}

// The search returns the first matching index, or the port count when nothing matches, and leaves
// both in MidiState. In "first of two" ports 1 and 2 both match and 1 is returned; with no ports
// the result is 0, which is also the count.
TEST(MidiDeviceSearchTest, StopsAtTheLowestMatchOrAtTheCount) {
    struct Case {
        const char* name;
        std::vector<std::string> products;
        std::int32_t index;
    };
    const Case cases[] = {
        {"no ports", {}, 0},
        {"no match", {"Midi Through Port-0", "Axiom Pro 61"}, 2},
        {"first of two",
         {"Midi Through Port-0", "Axiom Pro 61 USB A In", "Axiom Pro 61 USB A In 2"},
         1},
        {"at index 0", {"Axiom Pro 61 USB A In", "Midi Through Port-0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchMidiDevices(c.products, MIDI_DEVICE_NAME), c.index);
        EXPECT_EQ(MidiState::midiDeviceIndex, c.index);
        EXPECT_EQ(MidiState::midiDeviceCount, c.products.size());
        // Records are checked only up to the returned index; with no match that index equals the
        // size, so every port is checked.
        for (std::size_t i = 0; i < c.products.size() && i <= std::size_t(c.index); ++i) {
            EXPECT_EQ(MidiState::midiCaps[i].productName, c.products[i]);
        }
    }
}

// Here midiCaps stops at 21 records, ports 0 to 20, yet the search still reaches the match at 26
// and counts all 30 ports. Once the match is removed, it returns 30, the count.
TEST(MidiDeviceSearchTest, SearchesPastTheRecordsWithoutWritingThem) {
    std::vector<std::string> products;
    for (int i = 0; i < 30; ++i) {
        products.push_back("Port " + std::to_string(i));
    }
    products[26] = "Axiom Pro 61 USB A In";
    EXPECT_EQ(SearchMidiDevices(products, MIDI_DEVICE_NAME), 26);
    EXPECT_EQ(MidiState::midiDeviceCount, 30u);
    ASSERT_EQ(MidiState::midiCaps.size(), 21u);
    EXPECT_EQ(MidiState::midiCaps[20].productName, "Port 20");

    products[26] = "Port 26";
    EXPECT_EQ(SearchMidiDevices(products, MIDI_DEVICE_NAME), 30);
}

// With a name that no port has, the open prints MIDI_OPEN_ERROR once, with no newline added, and
// leaves the index equal to the count, which is the search's not-found value.
TEST(MidiOpenTest, WithoutTheControllerSaysSoOnceWithoutLineEnd) {
    ScopedEnv env(MIDI_DEVICE_ENV, "no such controller, vandrel test");
    CoutCapture out;
    Program program;
    OpenMidiInput(program.MidiInput());
    EXPECT_EQ(out.Text(), MIDI_OPEN_ERROR);
    EXPECT_EQ(MidiState::midiDeviceIndex, static_cast<std::int32_t>(MidiState::midiDeviceCount));
    CloseMidiInput(program.MidiInput());
}

}  // namespace

namespace {

// Each text parses to its choice, and the choice prints back to the same text. Keywords match only
// exactly, so "@Virtual" and " @none" are taken as port names.
TEST(MidiChoiceTest, SettingsTextRoundTrips) {
    struct Case {
        std::string text;
        MidiChoice choice;
    };
    const std::vector<Case> cases = {
        {"", {MidiChoice::Kind::Default, ""}},
        {"@virtual", {MidiChoice::Kind::Virtual, ""}},
        {"@none", {MidiChoice::Kind::None, ""}},
        {"Keystation 49 MIDI 1", {MidiChoice::Kind::Port, "Keystation 49 MIDI 1"}},
        // Only the exact keywords are keywords.
        {"@Virtual", {MidiChoice::Kind::Port, "@Virtual"}},
        {" @none", {MidiChoice::Kind::Port, " @none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseMidiChoice(c.text), c.choice);
        EXPECT_EQ(MidiChoiceText(c.choice), c.text);
    }
}

// A binding text is channel:controller, with channel 1 to 16, controller 0 to 127 and nothing
// extra. Values map to slider positions 0 to 100, rounded to the nearest: 63 gives 49.6, so 50,
// and 65 gives 51.2, so 51.
TEST(MidiControlTest, BindingTextsAndSliderPositions) {
    const std::vector<std::pair<std::string, std::optional<MidiControl>>> texts = {
        {"1:20", MidiControl{1, 20}}, {"16:127", MidiControl{16, 127}},
        {"1:0", MidiControl{1, 0}},   {"0:5", std::nullopt},
        {"17:200", std::nullopt},     {"1:128", std::nullopt},
        {"1:-1", std::nullopt},       {"junk", std::nullopt},
        {"1:20x", std::nullopt},      {":20", std::nullopt},
        {"1:", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& [text, control] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseMidiControl(text), control);
        if (control) {
            EXPECT_EQ(MidiControlText(*control), text);
        }
    }
    const std::pair<int, int> positions[] = {{0, 0},   {1, 1},    {63, 50},  {64, 50},
                                             {65, 51}, {126, 99}, {127, 100}};
    for (const auto& [value, position] : positions) {
        EXPECT_EQ(SliderPositionOfValue(value), position) << value;
    }
}

// Binding a control that is already bound moves it: 1004 takes {1, 20} from 1002, which is left
// with none. Rebinding 1003 frees {2, 20}.
TEST(MidiControlTest, AKnobDrivesOneSliderAtMost) {
    MidiBindings bindings;
    bindings.Bind(1002, {1, 20});
    bindings.Bind(1003, {2, 20});
    bindings.Bind(1004, {1, 20});
    EXPECT_EQ(bindings.ControlOf(1002), std::nullopt);
    EXPECT_EQ(bindings.SliderOf({1, 20}), 1004);
    EXPECT_EQ(bindings.SliderOf({2, 20}), 1003);
    bindings.Bind(1003, {3, 3});  // a slider takes one knob
    EXPECT_EQ(bindings.SliderOf({2, 20}), std::nullopt);
    bindings.Unbind(1004);
    EXPECT_EQ(bindings.All().size(), 1u);
}

}  // namespace
