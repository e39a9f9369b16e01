#pragma once

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// Carries MIDI messages from the input's own thread to the main thread, where this object
// lives. Post copies a message into the queue under a lock held only for the copy, and wakes
// the main thread with one queued event for however many messages come before it runs;
// there, in order of arrival, each message goes to the deliver function it was made with. The
// main thread takes a few milliseconds' worth at a time, so that paints and input come in
// between during a flood. Deleting the queue drops the messages not yet handled.
class MidiMessageQueue : public QObject {
public:
    // One message on the main thread: its first word, the milliseconds since Start (wrapping
    // after about 49 days, as a 32-bit millisecond clock does) and its arrival on the steady
    // clock.
    using Deliver =
        std::function<void(std::uint32_t word, std::uint32_t elapsedMs, std::int64_t arrivalNs)>;

    explicit MidiMessageQueue(Deliver deliver);

    // Input starts now: time stamps count the milliseconds from here. Main thread.
    void Start();
    // From any thread; never waits for the main thread.
    void Post(const unsigned char* bytes, std::size_t count);
    // Messages not yet handled. Main thread.
    std::size_t Pending() const;

protected:
    void customEvent(QEvent* event) override;

private:
    struct Message {
        std::uint32_t word;
        std::int64_t arrivalNs;
    };

    void HandleSome();
    // One wake-up event for the main thread. From any thread.
    void PostWake();

    Deliver deliver_;
    std::int64_t startNs_;
    mutable std::mutex mutex_;
    std::vector<Message> incoming_;  // guarded by mutex_
    bool wakePosted_ = false;        // guarded by mutex_
    std::deque<Message> backlog_;    // main thread only
};
