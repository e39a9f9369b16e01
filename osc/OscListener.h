#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "OscMessages.h"

// Listens for OSC packets on a UDP port and hands their commands to the main thread, where this
// object lives. The sockets are vandrel's own, bound to the loopback addresses (127.0.0.1 and
// ::1) or, for the network, to every address; a thread of their own receives, has liblo decode
// and merges the commands into a short list under a lock held only for the merge (see
// MergeOscCommand: a flood cannot grow it), then wakes the main thread with one queued event
// for however many packets come before it runs. There `deliver` gets the list and the count of
// messages ignored since the last call.
class OscListener : public QObject {
public:
    using Deliver = std::function<void(std::vector<OscCommand> commands, std::uint64_t ignored)>;

    explicit OscListener(Deliver deliver, QObject* parent = nullptr);
    ~OscListener() override;
    OscListener(const OscListener&) = delete;
    OscListener& operator=(const OscListener&) = delete;

    // Opens UDP `port` (0: one the system picks) on this machine only, or on the network, and
    // listens there instead of where it listened. Empty when it listens, otherwise why not, in
    // French, and it goes on listening where it did, if it did. Never waits: the sockets are
    // bound at once, the receiving is the thread's.
    QString Start(int port, bool network);
    // No more packets; those not yet delivered are dropped. Returns once the thread has ended.
    void Stop();
    bool Listening() const { return thread_.joinable(); }
    // The port listened on, 0 when not listening.
    int Port() const { return port_; }

    // A packet as if it had arrived, from any thread (the receiving thread, tests).
    void Receive(const std::uint8_t* data, std::size_t size);
    // Commands waiting for the main thread.
    std::size_t Pending() const;

protected:
    void customEvent(QEvent* event) override;

private:
    // Binds the sockets of `port`, on this machine or the network, into `sockets`; 0, or the
    // errno that stopped it with none left open.
    static int BindSockets(int port, bool network, std::vector<int>& sockets);
    // Receives on `sockets` from a new thread; 0, or the errno that stopped it.
    int Listen(std::vector<int> sockets, bool network);
    void Run();
    void PostWake();
    void CloseSockets();

    Deliver deliver_;
    std::vector<int> sockets_;
    int stopFd_ = -1;
    int port_ = 0;
    bool network_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<OscCommand> pending_;  // guarded by mutex_
    std::uint64_t ignored_ = 0;        // guarded by mutex_
    bool wakePosted_ = false;          // guarded by mutex_
};
