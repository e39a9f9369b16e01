#pragma once

#include <RtMidi.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "MidiDevices.h"

struct _jack_client;

// While it lives, ALSA and JACK keep their messages to themselves: a desktop without a
// sequencer or a JACK server is usual, and not worth a word on the console.
class QuietMidiLibraries {
public:
    QuietMidiLibraries();
    ~QuietMidiLibraries();
    QuietMidiLibraries(const QuietMidiLibraries&) = delete;
    QuietMidiLibraries& operator=(const QuietMidiLibraries&) = delete;
};

// Whether the system's interface starts here: ALSA's sequencer exists, or a JACK server runs.
bool MidiSystemAvailable(MidiSystem system);

// An input client of the system with RtMidi's errors recorded instead of printed, or null
// where the system cannot start. Any thread; the calls that may stall belong off the main one.
std::unique_ptr<RtMidiIn> MakeMidiClient(MidiSystem system);

// Tells when the JACK server it was opened on ends: a client of its own, without ports, that
// JACK tells of the end. A client of a server that ended must never be called again, not even
// to be destroyed (unregistering its port crashes inside the JACK library), so whatever
// belongs to such a server is kept for the rest of the process (KeepForever) instead.
class JackServerWatch {
public:
    // Null when no JACK server answers. Opened before the clients it vouches for, so that they
    // belong to the same server or to none. May stall on a stuck server.
    static std::shared_ptr<JackServerWatch> Open();
    ~JackServerWatch();
    JackServerWatch(const JackServerWatch&) = delete;
    JackServerWatch& operator=(const JackServerWatch&) = delete;

    // Any thread.
    bool Ended() const { return ended_.load(std::memory_order_acquire); }
    // Ended, asked once JACK had the time to report an end under way: the check before a client
    // of the server is closed. May stall on a stuck server, which is not taken for ended.
    bool EndConfirmed() const;
    // Whether the server has a port of that full name ("client:port"), read from the server's
    // shared table through the watch's own client: no new client is opened, which in a process
    // whose input client is active would hold up that client's cycle. Any thread.
    bool HasPort(const std::string& fullName) const;

private:
    JackServerWatch() = default;

    _jack_client* client_ = nullptr;
    std::atomic<bool> ended_{false};
};

// Keeps a client of a JACK server that ended, reachable and untouched, until the process ends.
void KeepForever(std::shared_ptr<void> abandoned);

// The input clients of every system that starts and their ports, ALSA's first, in RtMidi's
// index order, with a watch on the JACK server they were listed on. The JACK client is kept
// rather than destroyed when that server ended. May stall on a stuck server: not for the main
// thread.
struct MidiPortList {
    MidiPortList() = default;
    ~MidiPortList();
    MidiPortList(MidiPortList&&) = default;
    MidiPortList& operator=(MidiPortList&&) = default;

    std::vector<std::unique_ptr<RtMidiIn>> clients;
    std::shared_ptr<JackServerWatch> jackWatch;  // set when JACK's ports were listed
    struct Entry {
        MidiPortInfo info;
        RtMidiIn* client;
        unsigned int number;
    };
    std::vector<Entry> ports;
    // Whether the system's ports were listed in full. A system that does not start, or whose
    // client could not be opened (a server that refuses new clients), lists nothing: that says
    // nothing about its ports.
    bool alsaListed = false;
    bool jackListed = false;

    bool Listed(MidiSystem system) const {
        return system == MidiSystem::Alsa ? alsaListed : jackListed;
    }
    std::vector<MidiPortInfo> Infos() const;
};
MidiPortList ListMidiInputPorts();

// Whether the last RtMidi call made through a client of MakeMidiClient on this thread failed;
// cleared by ClearMidiCallFailed.
bool MidiCallFailed();
void ClearMidiCallFailed();
