// The controller is reached through RtMidi, over ALSA and JACK: the ports of every interface
// that starts are listed, ALSA's first, and searched by name in that one index order.
#include "MidiInput.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "MidiDevices.h"
#include "MidiQueue.h"
#include "MidiState.h"

namespace {

constexpr char CLIENT_NAME[] = "vandrel";
constexpr char INPUT_PORT_NAME[] = "MIDI In";

RtMidiIn* midiInHandle = nullptr;
MidiMessageQueue* midiQueue = nullptr;
std::atomic<bool> midiCallFailed{false};

// RtMidi reports through this callback instead of printing; only errors, not warnings, mean
// that the call failed.
void RecordRtMidiError(RtMidiError::Type type, const std::string& /*text*/, void* /*userData*/) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
        midiCallFailed = true;
    }
}

void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*fmt*/, ...) {}
void QuietJack(const char* /*message*/) {}

// While it lives, ALSA and JACK keep their messages to themselves: a desktop without a
// sequencer or a JACK server is usual, and not worth a word on the console.
class QuietMidiLibraries {
public:
    QuietMidiLibraries() {
        snd_lib_error_set_handler(&QuietAlsa);
        jack_set_error_function(&QuietJack);
        jack_set_info_function(&QuietJack);
    }
    ~QuietMidiLibraries() {
        snd_lib_error_set_handler(nullptr);
        jack_set_error_function(nullptr);
        jack_set_info_function(nullptr);
    }
    QuietMidiLibraries(const QuietMidiLibraries&) = delete;
    QuietMidiLibraries& operator=(const QuietMidiLibraries&) = delete;
};

bool AlsaSequencerPresent() {
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, 0) < 0) {
        return false;
    }
    snd_seq_close(sequencer);
    return true;
}

bool JackServerRunning() {
    jack_client_t* client = jack_client_open(CLIENT_NAME, JackNoStartServer, nullptr);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

bool Compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// An input client of the interface, or null where the interface cannot start. RtMidi prints
// its complaint about a missing sequencer or server before an error callback can be set, so
// the interface itself is asked first.
std::unique_ptr<RtMidiIn> MakeClient(RtMidi::Api api) {
    if (!Compiled(api)) {
        return nullptr;
    }
    if ((api == RtMidi::LINUX_ALSA && !AlsaSequencerPresent()) ||
        (api == RtMidi::UNIX_JACK && !JackServerRunning())) {
        return nullptr;
    }
    try {
        auto client = std::make_unique<RtMidiIn>(api, CLIENT_NAME);
        client->setErrorCallback(&RecordRtMidiError);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

struct InputPort {
    RtMidiIn* client;
    unsigned int number;
};

struct PortList {
    std::vector<std::unique_ptr<RtMidiIn>> clients;
    std::vector<InputPort> ports;
    std::vector<std::string> productNames;
};

PortList ListInputPorts() {
    PortList list;
    const std::pair<RtMidi::Api, MidiSystem> apis[] = {{RtMidi::LINUX_ALSA, MidiSystem::Alsa},
                                                       {RtMidi::UNIX_JACK, MidiSystem::Jack}};
    for (const auto& [api, system] : apis) {
        std::unique_ptr<RtMidiIn> client = MakeClient(api);
        if (!client) {
            continue;
        }
        const unsigned int count = client->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            list.ports.push_back({client.get(), i});
            list.productNames.push_back(ProductName(system, client->getPortName(i)));
        }
        list.clients.push_back(std::move(client));
    }
    return list;
}

void ReportOpenError() {
    std::cout << MIDI_OPEN_ERROR << std::flush;
}

// Opens the port with the queue as the receiver of its messages; true when input runs.
bool OpenPort(const InputPort& port, MidiMessageQueue* queue) {
    RtMidiIn* client = port.client;
    // System exclusive is left out; every short message, timing and sensing included, comes.
    client->ignoreTypes(true, false, false);
    client->setCallback(&OnRtMidiMessage, queue);
    midiCallFailed = false;
    queue->Start();
    client->openPort(port.number, INPUT_PORT_NAME);
    return !midiCallFailed && client->isPortOpen();
}

}  // namespace

void OpenMidiInput() {
    CloseMidiInput();
    // Made before any MIDI client starts its threads: their creation orders the queue's
    // construction before their first use of it, whatever RtMidi and JACK hand it over with
    // (their own synchronisation is invisible to ThreadSanitizer).
    auto queue = std::make_unique<MidiMessageQueue>();
    const QuietMidiLibraries quiet;
    PortList list = ListInputPorts();
    const auto index =
        static_cast<std::size_t>(SearchMidiDevices(list.productNames, WantedDeviceName()));
    if (index >= list.ports.size()) {
        ReportOpenError();
        return;
    }
    const InputPort port = list.ports[index];
    if (!OpenPort(port, queue.get())) {
        // The clients go first: none of them may call back into the queue once it is gone.
        list.clients.clear();
        ReportOpenError();
        return;
    }
    for (auto& client : list.clients) {
        if (client.get() == port.client) {
            midiInHandle = client.release();
        }
    }
    midiQueue = queue.release();
    qAddPostRoutine(&CloseMidiInput);
}

void CloseMidiInput() {
    if (midiInHandle == nullptr && midiQueue == nullptr) {
        return;
    }
    qRemovePostRoutine(&CloseMidiInput);
    const QuietMidiLibraries quiet;
    // Deleting the client ends its thread, so no callback runs any more when the queue, and
    // with it every message still waiting, goes.
    delete midiInHandle;
    midiInHandle = nullptr;
    delete midiQueue;
    midiQueue = nullptr;
}
