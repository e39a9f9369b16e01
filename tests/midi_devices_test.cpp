#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleCapture.h"
#include "MidiDevices.h"
#include "MidiInput.h"
#include "MidiState.h"

namespace {

// Sets an environment variable for the life of the object and puts back the earlier value.
class ScopedEnv {
public:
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
        for (std::size_t i = 0; i < c.products.size() && i <= std::size_t(c.index); ++i) {
            EXPECT_EQ(MidiState::midiCaps[i].productName, c.products[i]);
        }
    }
}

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

TEST(MidiOpenTest, WithoutTheControllerSaysSoOnceWithoutLineEnd) {
    ScopedEnv env(MIDI_DEVICE_ENV, "no such controller, vandrel test");
    CoutCapture out;
    OpenMidiInput();
    EXPECT_EQ(out.Text(), MIDI_OPEN_ERROR);
    EXPECT_EQ(MidiState::midiDeviceIndex, static_cast<std::int32_t>(MidiState::midiDeviceCount));
    CloseMidiInput();
}

}  // namespace
