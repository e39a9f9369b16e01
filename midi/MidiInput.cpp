// MIDI input has one owner, MidiInputManager, on the main thread. Every call into RtMidi, ALSA
// or JACK that may stall (a server that stopped answering, a client that died mid-period) runs
// on the manager's worker thread; the main thread hands it a job and waits for the result only
// up to a limit. Messages go from RtMidi's thread through a Sink into the session's
// MidiMessageQueue; detaching the sink is how the main thread stops them at once, whatever the
// worker is doing.
#include "MidiInput.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <atomic>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "HandOver.h"
#include "MidiDevices.h"
#include "MidiEvents.h"
#include "MidiPorts.h"
#include "MidiQueue.h"
#include "MidiState.h"
#include "MidiWorker.h"

namespace {

constexpr char INPUT_PORT_NAME[] = "MIDI In";

std::atomic<std::uint64_t> messagesReceived{0};

}  // namespace

// Between RtMidi's thread and the session's queue.
struct Sink {
    std::mutex mutex;
    // Guarded by the mutex, which keeps a detach from coming in the middle of a Post. It is
    // atomic as well so that ThreadSanitizer, which does not always see the lock taken around
    // the detach on the main thread, has nothing to misreport.
    std::atomic<MidiMessageQueue*> queue{nullptr};  // null once detached
    RunningStatus runningStatus;                    // RtMidi's thread only
};

namespace {

void OnInputMessage(double /*deltaSeconds*/, std::vector<unsigned char>* message, void* userData) {
    if (message == nullptr || userData == nullptr) {
        return;
    }
    auto* sink = static_cast<Sink*>(userData);
    messagesReceived.fetch_add(1, std::memory_order_relaxed);
    sink->runningStatus.Deliver(message->data(), message->size(),
                                [sink](const unsigned char* bytes, std::size_t count) {
                                    const std::lock_guard lock(sink->mutex);
                                    if (MidiMessageQueue* queue = sink->queue.load()) {
                                        queue->Post(bytes, count);
                                    }
                                });
}

// The sink is made and freed on the main thread: a reference the worker holds goes back there
// to be dropped, so that the sink's last use on the main thread is ordered before its end.
void DropOnMainThread(std::shared_ptr<Sink>& sink) {
    if (sink && QCoreApplication::instance() != nullptr) {
        // The application does not run calls: the event, and the reference with it, is simply
        // deleted there.
        PostCall(QCoreApplication::instance(), [dropped = std::move(sink)] {});
    }
}

// An open input: the client goes before the sink it calls. Made and destroyed on the worker.
struct Connection {
    std::shared_ptr<Sink> sink;
    std::unique_ptr<RtMidiIn> client;
    std::shared_ptr<JackServerWatch> jackWatch;  // set for a JACK client

    bool ServerEnded() const { return jackWatch && jackWatch->Ended(); }

    ~Connection() {
        {
            const QuietMidiLibraries quiet;
            client.reset();
        }
        DropOnMainThread(sink);
    }
};

// True when input runs. RtMidi counts a virtual port as open only through its error report.
bool StartInput(RtMidiIn& client, Sink* sink, const std::function<void(RtMidiIn&)>& open,
                bool isVirtual) {
    // System exclusive is left out; every short message, timing and sensing included, comes.
    client.ignoreTypes(true, false, false);
    client.setCallback(&OnInputMessage, sink);
    ClearMidiCallFailed();
    open(client);
    return !MidiCallFailed() && (isVirtual || client.isPortOpen());
}

// The connection of a JACK server that ended is kept whole, never touched again: its client
// cannot be closed, and the sink stays for the callback that client holds.
void CloseOnWorker(std::shared_ptr<Connection> connection) {
    if (connection) {
        MidiWorker::Shared().Post([connection = std::move(connection)]() mutable {
            if (connection->jackWatch && connection->jackWatch->EndConfirmed()) {
                KeepForever(std::move(connection));
            }
            connection.reset();
        });
    }
}

// The client an input opens on, and how it opens its port.
struct InputClient {
    std::unique_ptr<RtMidiIn> client;
    std::shared_ptr<JackServerWatch> jackWatch;  // set for a JACK client
    std::function<void(RtMidiIn&)> open;
    bool found = false;
    std::optional<MidiPortInfo> port;  // the listed port; none for the virtual one
};

// A client for the virtual port: ALSA's sequencer where it runs, else JACK.
InputClient VirtualClient() {
    InputClient chosen;
    chosen.client = MakeMidiClient(MidiSystem::Alsa);
    if (!chosen.client) {
        chosen.jackWatch = JackServerWatch::Open();
        if (chosen.jackWatch) {
            chosen.client = MakeMidiClient(MidiSystem::Jack);
        }
    }
    chosen.found = chosen.client != nullptr;
    chosen.open = [](RtMidiIn& c) { c.openVirtualPort(VIRTUAL_PORT_NAME); };
    return chosen;
}

// The first listed port the choice names (for the default, the wanted device's), with the
// client that listed it taken out of the list; nothing found when no port matches.
InputClient ListedClient(MidiPortList& list, const MidiChoice& choice, const std::string& wanted) {
    InputClient chosen;
    for (auto& entry : list.ports) {
        const bool match = choice.kind == MidiChoice::Kind::Default
                               ? MatchesDeviceName(entry.info.productName, wanted)
                               : entry.info.productName == choice.port;
        if (!match) {
            continue;
        }
        chosen.found = true;
        chosen.port = entry.info;
        if (entry.info.system == MidiSystem::Jack) {
            chosen.jackWatch = list.jackWatch;
        }
        const unsigned int number = entry.number;
        chosen.open = [number](RtMidiIn& c) { c.openPort(number, INPUT_PORT_NAME); };
        for (auto& owned : list.clients) {
            if (owned.get() == entry.client) {
                chosen.client = std::move(owned);
            }
        }
        break;
    }
    return chosen;
}

// The input running on the chosen client, or none when it does not start. A client of a JACK
// server that ended cannot be closed: it is kept.
std::shared_ptr<Connection> StartConnection(InputClient& chosen, const std::shared_ptr<Sink>& sink,
                                            bool isVirtual) {
    if (chosen.client && StartInput(*chosen.client, sink.get(), chosen.open, isVirtual)) {
        auto connection = std::make_shared<Connection>();
        connection->sink = sink;
        connection->client = std::move(chosen.client);
        connection->jackWatch = std::move(chosen.jackWatch);
        return connection;
    }
    if (chosen.client && chosen.jackWatch && chosen.jackWatch->Ended()) {
        KeepForever(std::shared_ptr<RtMidiIn>(std::move(chosen.client)));
    }
    return nullptr;
}

void ReportOpenError() {
    std::cout << MIDI_OPEN_ERROR << std::flush;
}

}  // namespace

struct MidiInputManager::Session {
    std::unique_ptr<MidiMessageQueue> queue;
    std::shared_ptr<Sink> sink;
    std::shared_ptr<Connection> connection;
    std::optional<MidiPortInfo> port;  // the open port; none for the virtual one

    ~Session() {
        {
            const std::lock_guard lock(sink->mutex);
            sink->queue.store(nullptr);
        }
        CloseOnWorker(std::move(connection));
    }
};

struct MidiInputManager::OpenResult {
    std::uint64_t generation = 0;
    MidiChoice choice;
    std::vector<std::string> productNames;  // every port's own name, for the device search
    bool found = false;
    std::optional<MidiPortInfo> port;
    std::shared_ptr<Connection> connection;  // set when input runs
};

struct MidiInputManager::OpenTicket {
    Handover<OpenResult> handover;
};

// The worker's way back to the manager: null once the manager goes, under the lock that each
// post takes, so that no call is posted to a manager that is gone.
struct MidiInputManager::Mailbox {
    std::mutex mutex;
    MidiInputManager* manager = nullptr;
};

MidiInputManager::MidiInputManager(MidiMessageQueue::Deliver deliver, QObject* parent)
    : QObject(parent),
      deliver_(std::move(deliver)),
      mailbox_(std::make_shared<Mailbox>()),
      pollTimer_(new QTimer(this)) {
    mailbox_->manager = this;
    pollTimer_->setInterval(RECONNECT_POLL_MS);
    connect(pollTimer_, &QTimer::timeout, this, &MidiInputManager::Poll);
}

MidiInputManager::~MidiInputManager() {
    {
        const std::lock_guard lock(mailbox_->mutex);
        mailbox_->manager = nullptr;
    }
    Close(CLOSE_LIMIT);
}

void MidiInputManager::Send(const std::shared_ptr<Mailbox>& mailbox, std::function<void()> call) {
    const std::lock_guard lock(mailbox->mutex);
    if (mailbox->manager != nullptr) {
        PostCall(mailbox->manager, std::move(call));
    }
}

void MidiInputManager::customEvent(QEvent* event) {
    if (!RunCall(event)) {
        QObject::customEvent(event);
    }
}

bool MidiInputManager::Settle(std::chrono::milliseconds limit) {
    return MidiWorker::Shared().WaitIdle(limit);
}

std::uint64_t MidiInputManager::MessagesReceived() {
    return messagesReceived.load(std::memory_order_relaxed);
}

void MidiInputManager::Open(const MidiChoice& choice, std::chrono::milliseconds limit) {
    earlyNotice_.clear();
    reconnecting_ = false;
    CloseSession();
    choice_ = choice;
    pollTimer_->stop();
    if (choice.kind == MidiChoice::Kind::None) {
        SetState(State::Closed);
        return;
    }
    // The queue is made before any MIDI client starts its threads: their creation orders the
    // queue's construction before their first use of it, whatever RtMidi and JACK hand it over
    // with (their own synchronisation is invisible to ThreadSanitizer).
    session_ = std::make_unique<Session>();
    session_->queue = std::make_unique<MidiMessageQueue>(deliver_);
    session_->sink = std::make_shared<Sink>();
    session_->sink->queue.store(session_->queue.get());
    session_->queue->Start();
    const std::uint64_t generation = ++generation_;
    SetState(State::Opening);

    auto ticket = std::make_shared<OpenTicket>();
    const std::string wanted = WantedDeviceName();
    MidiWorker::Shared().Post([this, mailbox = mailbox_, ticket, choice, wanted, generation,
                               sink = session_->sink]() mutable {
        OpenResult result;
        result.generation = generation;
        result.choice = choice;
        {
            const QuietMidiLibraries quiet;
            // The virtual port's client must be the only "vandrel" of its system, or the
            // server renames it: no listing clients beside it.
            MidiPortList list;
            if (choice.kind != MidiChoice::Kind::Virtual) {
                list = ListMidiInputPorts();
            }
            for (const auto& entry : list.ports) {
                result.productNames.push_back(entry.info.productName);
            }
            InputClient chosen = choice.kind == MidiChoice::Kind::Virtual
                                     ? VirtualClient()
                                     : ListedClient(list, choice, wanted);
            result.found = chosen.found;
            result.port = chosen.port;
            result.connection =
                StartConnection(chosen, sink, choice.kind == MidiChoice::Kind::Virtual);
            // The other clients close here, with the libraries quiet.
        }
        DropOnMainThread(sink);
        // A result given up on closes its input here, on the worker.
        if (ticket->handover.Give(result)) {
            Send(mailbox, [this, ticket] { Deliver(ticket); });
        }
    });
    if (limit.count() > 0) {
        std::optional<OpenResult> result = ticket->handover.Take(limit);
        if (result) {
            Apply(std::move(*result));
        } else {
            // The systems did not answer in time: as for a device that is not there.
            if (choice.kind == MidiChoice::Kind::Default) {
                SearchMidiDevices({}, wanted);
            }
            ReportOpenError();
            EndSession(State::Closed,
                       QStringLiteral("Le système MIDI ne répond pas : l'entrée %1 n'est pas "
                                      "ouverte. Choisissez-la de nouveau dans le menu MIDI.")
                           .arg(ChoiceLabel()));
        }
    }
}

void MidiInputManager::Deliver(const std::shared_ptr<OpenTicket>& ticket) {
    std::optional<OpenResult> result = ticket->handover.Take(std::chrono::milliseconds(0));
    if (result) {
        Apply(std::move(*result));
    }
}

void MidiInputManager::Apply(OpenResult result) {
    if (result.generation != generation_ || !session_) {
        // Superseded by a later choice or a close.
        CloseOnWorker(std::move(result.connection));
        return;
    }
    if (result.choice.kind == MidiChoice::Kind::Default) {
        SearchMidiDevices(result.productNames, WantedDeviceName());
    }
    const bool reconnected = std::exchange(reconnecting_, false);
    if (result.connection) {
        session_->connection = std::move(result.connection);
        session_->port = result.port;
        SetState(State::Open);
        if (reconnected) {
            Notify(QStringLiteral("L'entrée MIDI %1 est revenue : elle est rouverte.")
                       .arg(InputLabel()));
        }
    } else if (!result.found && result.choice.kind == MidiChoice::Kind::Port) {
        // Looked for again until it comes.
        ReportOpenError();
        EndSession(State::Waiting, QStringLiteral("L'entrée MIDI %1 est introuvable : vandrel "
                                                  "l'ouvrira dès qu'elle sera branchée.")
                                       .arg(ChoiceLabel()));
    } else if (!result.found && reconnected) {
        // It went again between the look that saw it back and the opening.
        EndSession(State::Waiting);
    } else {
        ReportOpenError();
        EndSession(State::Closed, result.choice.kind == MidiChoice::Kind::Default
                                      ? QString()
                                      : QStringLiteral("Impossible d'ouvrir l'entrée MIDI %1. "
                                                       "Choisissez-en une autre dans le menu MIDI.")
                                            .arg(ChoiceLabel()));
    }
    UpdatePolling();
}

// A port the user chose is looked for again when it goes, and any input whose JACK server
// ended is looked for again until the server is back; otherwise the default search happens
// once.
void MidiInputManager::UpdatePolling() {
    const bool watched = state_ == State::Waiting ||
                         (state_ == State::Open &&
                          (choice_.kind == MidiChoice::Kind::Port ||
                           (session_ && session_->connection && session_->connection->jackWatch)));
    if (!watched) {
        pollTimer_->stop();
    } else if (!pollTimer_->isActive()) {
        pollTimer_->start();
    }
}

bool MidiInputManager::ServerEnded() const {
    return state_ == State::Open && session_ && session_->connection &&
           session_->connection->ServerEnded();
}

void MidiInputManager::LoseInput() {
    const QString label = InputLabel();
    EndSession(State::Waiting,
               (ServerEnded() ? QStringLiteral("Le serveur JACK s'est arrêté : l'entrée MIDI %1 "
                                               "est fermée. Relancez le serveur : vandrel la "
                                               "rouvrira dès qu'il reviendra.")
                              : QStringLiteral("L'entrée MIDI %1 a disparu : vandrel la rouvrira "
                                               "dès qu'elle reviendra."))
                   .arg(label));
}

void MidiInputManager::Choose(const MidiChoice& choice) {
    KeepMidiChoice(choice);
    Open(choice, std::chrono::milliseconds(0));
}

void MidiInputManager::Close(std::chrono::milliseconds limit) {
    pollTimer_->stop();
    ++generation_;
    CloseSession();
    SetState(State::Closed);
    // Waits for the worker to get through the close, as far as the limit allows.
    MidiWorker::Shared().WaitIdle(limit);
}

void MidiInputManager::EndSession(State state, const QString& notice) {
    session_.reset();
    SetState(state);
    UpdatePolling();
    if (!notice.isEmpty()) {
        Notify(notice);
    }
}

void MidiInputManager::CloseSession() {
    // Detaching the sink stops the messages now; the queue then drops what it still holds.
    session_.reset();
}

void MidiInputManager::Notify(const QString& text) {
    if (isSignalConnected(QMetaMethod::fromSignal(&MidiInputManager::notice))) {
        emit notice(text);
    } else {
        earlyNotice_ = text;
    }
}

QString MidiInputManager::TakeEarlyNotice() {
    return std::exchange(earlyNotice_, QString());
}

void MidiInputManager::SetState(State state) {
    state_ = state;
    emit inputChanged();
}

QString MidiInputManager::ChoiceLabel() const {
    switch (choice_.kind) {
        case MidiChoice::Kind::Virtual:
            return QStringLiteral("« Port virtuel vandrel »");
        case MidiChoice::Kind::Port:
            return QStringLiteral("« %1 »").arg(QString::fromStdString(choice_.port));
        default:
            return QStringLiteral("« %1 »").arg(QString::fromStdString(WantedDeviceName()));
    }
}

std::optional<MidiPortInfo> MidiInputManager::OpenPort() const {
    if (state_ != State::Open || !session_) {
        return std::nullopt;
    }
    return session_->port;
}

QString MidiInputManager::InputLabel() const {
    if (state_ != State::Open || !session_) {
        return {};
    }
    if (!session_->port) {
        return QStringLiteral("Port virtuel vandrel");
    }
    return QString::fromStdString(MidiPortLabel(*session_->port));
}

QString MidiInputManager::PaneText() const {
    const QString label = InputLabel();
    if (!label.isEmpty()) {
        return QStringLiteral("MIDI : ") + label;
    }
    if (state_ == State::Waiting) {
        switch (choice_.kind) {
            case MidiChoice::Kind::Virtual:
                return QStringLiteral("MIDI : Port virtuel vandrel (attendu)");
            case MidiChoice::Kind::Port:
                return QStringLiteral("MIDI : %1 (attendue)")
                    .arg(QString::fromStdString(choice_.port));
            default:
                return QStringLiteral("MIDI : %1 (attendue)")
                    .arg(QString::fromStdString(WantedDeviceName()));
        }
    }
    return QStringLiteral("MIDI : aucune");
}

std::optional<std::vector<MidiPortInfo>> MidiInputManager::ListPorts(
    std::chrono::milliseconds limit) {
    auto handover = std::make_shared<Handover<std::vector<MidiPortInfo>>>();
    MidiWorker::Shared().Post([handover] {
        std::vector<MidiPortInfo> ports;
        {
            const QuietMidiLibraries quiet;
            ports = ListMidiInputPorts().Infos();
        }
        handover->Give(ports);
    });
    return handover->Take(limit);
}

void MidiInputManager::Poll() {
    if (ServerEnded()) {
        LoseInput();
        return;
    }
    // An open input is looked after only when it is a port the user chose.
    if (listing_ || state_ == State::Closed || state_ == State::Opening ||
        (state_ == State::Open && choice_.kind != MidiChoice::Kind::Port)) {
        return;
    }
    listing_ = true;
    const std::uint64_t generation = generation_;
    // An open JACK port is looked up through the watch on its server: listing the ports would
    // open new clients in this process, and each of them holds up the input's own client for
    // a cycle of the server's; on a busy server such a client is refused now and then, which
    // says nothing about the port.
    if (state_ == State::Open && session_ && session_->port &&
        session_->port->system == MidiSystem::Jack && session_->connection &&
        session_->connection->jackWatch) {
        MidiWorker::Shared().Post([this, mailbox = mailbox_, generation,
                                   watch = session_->connection->jackWatch,
                                   portName = session_->port->portName] {
            const bool present = watch->HasPort(portName);
            Send(mailbox, [this, generation, present] {
                listing_ = false;
                if (generation == generation_ && !present && state_ == State::Open) {
                    LoseInput();
                }
            });
        });
        return;
    }
    const bool isVirtual = choice_.kind == MidiChoice::Kind::Virtual;
    MidiWorker::Shared().Post([this, mailbox = mailbox_, generation, isVirtual] {
        std::vector<MidiPortInfo> ports;
        bool systemUp = false;
        std::vector<MidiSystem> listed;
        {
            const QuietMidiLibraries quiet;
            // The virtual port needs a system to live on, not a port.
            if (isVirtual) {
                systemUp =
                    MidiSystemAvailable(MidiSystem::Alsa) || MidiSystemAvailable(MidiSystem::Jack);
            } else {
                const MidiPortList list = ListMidiInputPorts();
                ports = list.Infos();
                for (MidiSystem system : {MidiSystem::Alsa, MidiSystem::Jack}) {
                    if (list.Listed(system)) {
                        listed.push_back(system);
                    }
                }
            }
        }
        Send(mailbox,
             [this, generation, systemUp, ports = std::move(ports), listed = std::move(listed)] {
                 listing_ = false;
                 if (generation == generation_) {
                     OnPortsListed(ports, listed, systemUp);
                 }
             });
    });
}

void MidiInputManager::OnPortsListed(const std::vector<MidiPortInfo>& ports,
                                     const std::vector<MidiSystem>& listed, bool systemUp) {
    if (state_ == State::Open && session_ && session_->port) {
        // A port of a server that ended and came back under the same name is listed again,
        // but the input on it is gone.
        if (ServerEnded()) {
            LoseInput();
            return;
        }
        // Only a listing of the port's system that went through and lacks the port means
        // that it went; a listing that failed leaves the input as it is.
        if (std::find(listed.begin(), listed.end(), session_->port->system) != listed.end() &&
            std::find(ports.begin(), ports.end(), *session_->port) == ports.end()) {
            LoseInput();
        }
        return;
    }
    if (state_ != State::Waiting) {
        return;
    }
    bool back = false;
    switch (choice_.kind) {
        case MidiChoice::Kind::Virtual:
            back = systemUp;
            break;
        case MidiChoice::Kind::Port:
            back = std::any_of(ports.begin(), ports.end(), [this](const MidiPortInfo& p) {
                return p.productName == choice_.port;
            });
            break;
        case MidiChoice::Kind::Default: {
            const std::string wanted = WantedDeviceName();
            back = std::any_of(ports.begin(), ports.end(), [&wanted](const MidiPortInfo& p) {
                return MatchesDeviceName(p.productName, wanted);
            });
            break;
        }
        case MidiChoice::Kind::None:
            break;
    }
    if (back) {
        Open(choice_, std::chrono::milliseconds(0));
        reconnecting_ = true;
    }
}

void OpenMidiInput(MidiInputManager& input) {
    input.Open(KeptMidiChoice(), MidiInputManager::START_LIMIT);
}

void CloseMidiInput(MidiInputManager& input) {
    input.Close(MidiInputManager::CLOSE_LIMIT);
}
