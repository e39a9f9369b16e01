// A MIDI controller for the tests: a JACK client with one MIDI output port. It waits until
// some input is connected to the port, then 50 ms more, sends its messages and keeps the port
// open until the file named by --until exists. With --after it also waits for that file
// before sending.
//
//   midi_jack_sender [--port NAME] [--after FILE] [--until FILE] [--timeout SECONDS]
//                    (--burst N | --cc VALUE | --bytes HEX...)
//
// --bytes sends one event per argument, each written as hex bytes joined by dots: "b0.07.50"
// is a control change, "07.51" a message of data bytes only (running status), "f8" a clock tick.
//
// Prints "ready" once the port exists and "sent N" once every message is out. Exit status:
// 0 done, 2 bad arguments, 3 no JACK server, 4 nothing connected in time, 5 not sent in time,
// 6 not confirmed in time, 7 the JACK server ended.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "MidiBurst.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sender {
    jack_port_t* port = nullptr;
    std::vector<BurstMessage> messages;
    std::atomic<bool> go{false};
    std::atomic<std::size_t> next{0};
    std::atomic<bool> serverEnded{false};
};

void OnShutdown(void* arg) {
    static_cast<Sender*>(arg)->serverEnded.store(true, std::memory_order_release);
}

int Process(jack_nframes_t frames, void* arg) {
    auto* sender = static_cast<Sender*>(arg);
    void* buffer = jack_port_get_buffer(sender->port, frames);
    jack_midi_clear_buffer(buffer);
    if (!sender->go.load(std::memory_order_acquire)) {
        return 0;
    }
    // As many as the period's buffer takes; the rest follow in the next period.
    std::size_t next = sender->next.load(std::memory_order_relaxed);
    while (next < sender->messages.size()) {
        const BurstMessage& m = sender->messages[next];
        const jack_midi_data_t bytes[3] = {m.status, m.controller, m.value};
        if (jack_midi_event_write(buffer, 0, bytes, m.size) != 0) {
            break;
        }
        ++next;
    }
    sender->next.store(next, std::memory_order_release);
    return 0;
}

template <typename Done>
bool WaitFor(Done done, Clock::time_point deadline) {
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool FileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file != nullptr) {
        std::fclose(file);
    }
    return file != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string portName = "Axiom Pro 61 USB A In";
    std::string after;
    std::string until;
    int timeoutSeconds = 60;
    Sender sender;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            portName = argv[++i];
        } else if (std::strcmp(argv[i], "--after") == 0 && hasValue) {
            after = argv[++i];
        } else if (std::strcmp(argv[i], "--until") == 0 && hasValue) {
            until = argv[++i];
        } else if (std::strcmp(argv[i], "--timeout") == 0 && hasValue) {
            timeoutSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--burst") == 0 && hasValue) {
            sender.messages = ControlChangeBurst(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--cc") == 0 && hasValue) {
            sender.messages = {{0xB0, 1, static_cast<unsigned char>(std::atoi(argv[++i]) & 0x7F)}};
        } else if (std::strcmp(argv[i], "--bytes") == 0) {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
                unsigned int b[3] = {0, 0, 0};
                const int n = std::sscanf(argv[++i], "%x.%x.%x", &b[0], &b[1], &b[2]);
                if (n < 1) {
                    std::fprintf(stderr, "midi_jack_sender: bad event '%s'\n", argv[i]);
                    return 2;
                }
                sender.messages.push_back(
                    {static_cast<unsigned char>(b[0]), static_cast<unsigned char>(b[1]),
                     static_cast<unsigned char>(b[2]), static_cast<unsigned char>(n)});
            }
        } else {
            std::fprintf(stderr, "midi_jack_sender: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (sender.messages.empty() || timeoutSeconds <= 0) {
        std::fprintf(stderr, "midi_jack_sender: give --burst N, --cc VALUE or --bytes HEX...\n");
        return 2;
    }

    jack_client_t* client = jack_client_open("vandrel-test-sender", JackNoStartServer, nullptr);
    if (client == nullptr) {
        std::fprintf(stderr, "midi_jack_sender: no JACK server\n");
        return 3;
    }
    sender.port =
        jack_port_register(client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_on_shutdown(client, &OnShutdown, &sender);
    if (sender.port == nullptr || jack_set_process_callback(client, &Process, &sender) != 0 ||
        jack_activate(client) != 0) {
        std::fprintf(stderr, "midi_jack_sender: cannot set up the port\n");
        jack_client_close(client);
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    const auto readyToSend = [&] {
        return jack_port_connected(sender.port) > 0 && (after.empty() || FileExists(after));
    };
    if (!WaitFor(readyToSend, deadline)) {
        std::fprintf(stderr,
                     "midi_jack_sender: nothing connected to the port, or no --after file\n");
        status = 4;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sender.go.store(true, std::memory_order_release);
        if (!WaitFor(
                [&] {
                    return sender.next.load(std::memory_order_acquire) == sender.messages.size();
                },
                deadline)) {
            std::fprintf(stderr, "midi_jack_sender: the messages did not go out\n");
            status = 5;
        } else {
            std::printf("sent %zu\n", sender.messages.size());
            std::fflush(stdout);
            const auto confirmed = [&] {
                return FileExists(until) || sender.serverEnded.load(std::memory_order_acquire);
            };
            if (!until.empty() && !WaitFor(confirmed, deadline)) {
                std::fprintf(stderr, "midi_jack_sender: no confirmation\n");
                status = 6;
            }
        }
    }
    // Closing a client whose server ended waits for that server: it is left to the exit.
    if (sender.serverEnded.load(std::memory_order_acquire)) {
        return 7;
    }
    jack_client_close(client);
    return status;
}
