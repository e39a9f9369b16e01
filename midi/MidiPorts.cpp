// The ports are reached through RtMidi, over ALSA and JACK: the ports of every system that
// starts are listed, ALSA's first.
#include "MidiPorts.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <utility>

namespace {

constexpr char CLIENT_NAME[] = "vandrel";
// Not "vandrel": the virtual port's client must be the only one of that name on its server.
constexpr char WATCH_NAME[] = "vandrel-watch";

thread_local bool callFailed = false;
thread_local bool callWarned = false;

// RtMidi reports through this callback instead of printing; only errors, not warnings, mean
// that the call failed. It runs on the thread that made the call. A warning is kept apart: a
// JACK client that cannot reach its server gives one, and then lists no port at all.
void RecordRtMidiError(RtMidiError::Type type, const std::string& /*text*/, void* /*userData*/) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
        callFailed = true;
    } else {
        callWarned = true;
    }
}

void QuietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
               const char* /*fmt*/, ...) {}
void QuietJack(const char* /*message*/) {}

// JACK's client library writes to the server's socket with plain write(): once the server has
// gone (killed, or ended while a close was still under way) that write would end the whole
// program with SIGPIPE. Ignored, it fails as a write, which the library reports as an error.
// A handler the host program installed itself is left alone.
void IgnoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// Runs on JACK's notification thread when the server ends.
void OnJackShutdown(jack_status_t /*code*/, const char* /*reason*/, void* ended) {
    static_cast<std::atomic<bool>*>(ended)->store(true, std::memory_order_release);
}

bool Compiled(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

RtMidi::Api ApiOf(MidiSystem system) {
    return system == MidiSystem::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

}  // namespace

std::string MidiPortLabel(const MidiPortInfo& port) {
    return port.productName + (port.system == MidiSystem::Alsa ? " (ALSA)" : " (JACK)");
}

QuietMidiLibraries::QuietMidiLibraries() {
    snd_lib_error_set_handler(&QuietAlsa);
    jack_set_error_function(&QuietJack);
    jack_set_info_function(&QuietJack);
}

QuietMidiLibraries::~QuietMidiLibraries() {
    snd_lib_error_set_handler(nullptr);
    jack_set_error_function(nullptr);
    jack_set_info_function(nullptr);
}

bool MidiSystemAvailable(MidiSystem system) {
    IgnoreBrokenPipes();
    if (system == MidiSystem::Alsa) {
        snd_seq_t* sequencer = nullptr;
        if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_INPUT, 0) < 0) {
            return false;
        }
        snd_seq_close(sequencer);
        return true;
    }
    jack_client_t* client = jack_client_open(CLIENT_NAME, JackNoStartServer, nullptr);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

// RtMidi prints its complaint about a missing sequencer or server before an error callback
// can be set, so the system itself is asked first.
std::unique_ptr<RtMidiIn> MakeMidiClient(MidiSystem system) {
    if (!Compiled(ApiOf(system)) || !MidiSystemAvailable(system)) {
        return nullptr;
    }
    try {
        auto client = std::make_unique<RtMidiIn>(ApiOf(system), CLIENT_NAME);
        client->setErrorCallback(&RecordRtMidiError);
        return client;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

std::shared_ptr<JackServerWatch> JackServerWatch::Open() {
    IgnoreBrokenPipes();
    std::shared_ptr<JackServerWatch> watch(new JackServerWatch);
    watch->client_ = jack_client_open(WATCH_NAME, JackNoStartServer, nullptr);
    if (watch->client_ == nullptr) {
        return nullptr;
    }
    // JACK calls it whether the client is active or not.
    jack_on_info_shutdown(watch->client_, &OnJackShutdown, &watch->ended_);
    return watch;
}

JackServerWatch::~JackServerWatch() {
    if (client_ == nullptr) {
        return;
    }
    if (Ended()) {
        KeepForever(std::shared_ptr<_jack_client>(client_, [](_jack_client*) {}));
    } else {
        jack_client_close(client_);
    }
}

bool JackServerWatch::EndConfirmed() const {
    if (Ended()) {
        return true;
    }
    // An ending server closes every client's socket at once: a new client's attempt to reach
    // it gives JACK's notification thread the time to report the end to the watch.
    MidiSystemAvailable(MidiSystem::Jack);
    return Ended();
}

bool JackServerWatch::HasPort(const std::string& fullName) const {
    return !Ended() && jack_port_by_name(client_, fullName.c_str()) != nullptr;
}

void KeepForever(std::shared_ptr<void> abandoned) {
    static std::mutex mutex;
    // Reachable from here, so that leak checkers do not report what is kept on purpose.
    static auto* const kept = new std::vector<std::shared_ptr<void>>;
    const std::lock_guard lock(mutex);
    kept->push_back(std::move(abandoned));
}

MidiPortList::~MidiPortList() {
    if (!jackWatch || !jackWatch->Ended()) {
        return;
    }
    for (auto& client : clients) {
        if (client && client->getCurrentApi() == RtMidi::UNIX_JACK) {
            KeepForever(std::shared_ptr<RtMidiIn>(std::move(client)));
        }
    }
}

std::vector<MidiPortInfo> MidiPortList::Infos() const {
    std::vector<MidiPortInfo> infos;
    infos.reserve(ports.size());
    for (const Entry& entry : ports) {
        infos.push_back(entry.info);
    }
    return infos;
}

MidiPortList ListMidiInputPorts() {
    MidiPortList list;
    for (MidiSystem system : {MidiSystem::Alsa, MidiSystem::Jack}) {
        if (system == MidiSystem::Jack) {
            list.jackWatch = JackServerWatch::Open();
            if (!list.jackWatch) {
                continue;
            }
        }
        std::unique_ptr<RtMidiIn> client = MakeMidiClient(system);
        if (!client) {
            continue;
        }
        callFailed = false;
        callWarned = false;
        const unsigned int count = client->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            std::string name = client->getPortName(i);
            std::string product = ProductName(system, name);
            list.ports.push_back({{system, std::move(name), std::move(product)}, client.get(), i});
        }
        const bool listed = !callFailed && !callWarned;
        (system == MidiSystem::Alsa ? list.alsaListed : list.jackListed) = listed;
        list.clients.push_back(std::move(client));
    }
    return list;
}

bool MidiCallFailed() {
    return callFailed;
}

void ClearMidiCallFailed() {
    callFailed = false;
}
