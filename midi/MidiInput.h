#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "MidiChoice.h"
#include "MidiDevices.h"
#include "MidiQueue.h"

class MidiInputManager;

// Start-up: opens the kept choice of input, or without one looks for the controller by name
// (MIDI_DEVICE_NAME, or VANDREL_MIDI_DEVICE, which also wins over a kept choice). Its messages
// are then handled on the main thread, one at a time in order of arrival. Waits for the MIDI
// systems at most START_LIMIT: when the device cannot be found or opened in that time, says
// so on standard output and leaves MIDI off. Main thread only; a second call closes the input
// the first one opened.
void OpenMidiInput(MidiInputManager& input);

// Stops MIDI input and drops every message not yet handled, waiting for the MIDI systems at
// most CLOSE_LIMIT before going on. Call it on the main thread before the fern model goes; it
// also runs when the manager goes.
void CloseMidiInput(MidiInputManager& input);

// The one owner of MIDI input. Ports are listed, opened and closed on a worker thread of its
// own, one operation after another in the order asked; the main thread waits for the worker
// only with a time limit, and a result that comes too late is cleaned up by the worker.
class MidiInputManager : public QObject {
    Q_OBJECT

public:
    static constexpr auto START_LIMIT = std::chrono::milliseconds(2000);
    // Closing the window ends the process within a second: the close waits for the MIDI
    // systems for half of it.
    static constexpr auto CLOSE_LIMIT = std::chrono::milliseconds(500);
    static constexpr auto LIST_LIMIT = std::chrono::milliseconds(1000);
    static constexpr int RECONNECT_POLL_MS = 500;

    enum class State {
        Closed,   // nothing open and nothing to wait for
        Opening,  // an open is on its way
        Open,     // messages come
        Waiting,  // the chosen port went, or the JACK server of the input ended; looked for
                  // twice a second
    };

    // The messages of the inputs it opens go to `deliver`, on the main thread.
    explicit MidiInputManager(MidiMessageQueue::Deliver deliver, QObject* parent = nullptr);
    // Closes the input as CloseMidiInput does; what the worker still has for the manager is
    // dropped.
    ~MidiInputManager() override;
    MidiInputManager(const MidiInputManager&) = delete;
    MidiInputManager& operator=(const MidiInputManager&) = delete;

    // Closes the current input and opens the choice, waiting at most `limit` for it; with a
    // zero limit the result comes later, through inputChanged.
    void Open(const MidiChoice& choice, std::chrono::milliseconds limit);
    // The menu's choice: kept in the settings, then opened without waiting.
    void Choose(const MidiChoice& choice);
    void Close(std::chrono::milliseconds limit);

    const MidiChoice& Choice() const { return choice_; }
    State CurrentState() const { return state_; }
    // The open port, when a port (not the virtual one) is open.
    std::optional<MidiPortInfo> OpenPort() const;
    // The open input's name as the menu shows it, or empty.
    QString InputLabel() const;
    // The status pane's text: "MIDI : " and the input, the awaited input followed by
    // "(attendue)", or "MIDI : aucune".
    QString PaneText() const;

    // The input ports of every system, ALSA's first; nothing when the systems do not answer
    // within `limit`.
    static std::optional<std::vector<MidiPortInfo>> ListPorts(std::chrono::milliseconds limit);

    // A word for the status bar given before anything listened (during start-up), once.
    QString TakeEarlyNotice();

    // Waits up to the limit for the worker to end every operation asked so far, as Close does
    // for its own; true when it did. Between operations no thread of the input is left.
    static bool Settle(std::chrono::milliseconds limit);

    // Messages that came from any input since the start; any thread.
    static std::uint64_t MessagesReceived();

signals:
    // The open input or its state changed.
    void inputChanged();
    // A word for the status bar.
    void notice(const QString& text);

protected:
    // Runs the calls the worker posts here.
    void customEvent(QEvent* event) override;

private:
    struct Session;
    struct OpenResult;
    struct OpenTicket;
    struct Mailbox;

    // From the worker: runs `call` on the main thread, unless the manager has gone by then.
    static void Send(const std::shared_ptr<Mailbox>& mailbox, std::function<void()> call);
    void Deliver(const std::shared_ptr<OpenTicket>& ticket);
    void Apply(OpenResult result);
    void CloseSession();
    // The input goes (its messages stop at once), the state becomes `state`, the looking for
    // it again follows, and the status bar is told `notice` when there is one.
    void EndSession(State state, const QString& notice = {});
    void SetState(State state);
    void Poll();
    // `listed`: the systems whose ports were listed in full.
    void OnPortsListed(const std::vector<MidiPortInfo>& ports,
                       const std::vector<MidiSystem>& listed, bool systemUp);
    void UpdatePolling();
    bool ServerEnded() const;
    // The open input went: closes it and waits for it to come back.
    void LoseInput();
    QString ChoiceLabel() const;
    void Notify(const QString& text);

    MidiMessageQueue::Deliver deliver_;
    std::shared_ptr<Mailbox> mailbox_;
    MidiChoice choice_;
    State state_ = State::Closed;
    std::unique_ptr<Session> session_;
    std::uint64_t generation_ = 0;
    QTimer* pollTimer_;
    bool listing_ = false;
    bool reconnecting_ = false;
    QString earlyNotice_;
};
