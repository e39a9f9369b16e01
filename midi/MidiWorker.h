#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The two pieces that keep the main thread from waiting on a MIDI system that stopped
// answering: a worker thread that runs the blocking calls one after another, and the hand-over
// of a result that the main thread takes within a time limit or gives up.

// Waits until done() holds, for at most `limit`, looking every millisecond; true when it held.
template <typename Done>
bool WaitFor(std::chrono::milliseconds limit, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs jobs one after another on a thread of its own, which ends when no job is left and
// starts again with the next one: between jobs the process has no thread of the worker's (a
// child started then inherits none). Post and WaitIdle are called from one thread (the main
// thread for the shared worker).
class MidiWorker {
public:
    MidiWorker() = default;
    // Joins its thread: only for a worker whose jobs cannot stall.
    ~MidiWorker();
    MidiWorker(const MidiWorker&) = delete;
    MidiWorker& operator=(const MidiWorker&) = delete;

    // The worker of the MIDI input. Never destroyed: at exit its thread may still be stuck in
    // a MIDI system, and the process must be able to end regardless.
    static MidiWorker& Shared();

    void Post(std::function<void()> job);
    // Waits up to the limit for every job posted so far to end; true when they did, and then
    // no thread of the worker's is left.
    bool WaitIdle(std::chrono::milliseconds limit);
    // Whether a thread of the worker's runs (a job, or the end of the last one).
    bool Running() const { return running_.load(std::memory_order_acquire); }

private:
    void Run();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;  // guarded by mutex_
    std::atomic<bool> running_{false};        // set under mutex_
    std::thread thread_;                      // the posting thread only
};

// A result the worker hands over: the main thread either takes it in time or gives it up, and
// then the worker disposes of it. The state's atomic steps order the result's hand-over.
template <typename Result>
class Handover {
public:
    // Worker: false when the main thread gave up; the result is then the worker's again, to
    // dispose of.
    bool Give(Result& result) {
        result_ = std::move(result);
        int pending = PENDING;
        if (state_.compare_exchange_strong(pending, GIVEN, std::memory_order_acq_rel)) {
            return true;
        }
        result = std::move(result_);
        return false;
    }

    // Main thread: the result if it is there within the limit, taken once; afterwards the
    // worker's result is no longer wanted.
    std::optional<Result> Take(std::chrono::milliseconds limit) {
        WaitFor(limit, [this] { return state_.load(std::memory_order_acquire) != PENDING; });
        int pending = PENDING;
        if (state_.compare_exchange_strong(pending, CLAIMED, std::memory_order_acq_rel)) {
            return std::nullopt;  // given up
        }
        if (pending != GIVEN) {
            return std::nullopt;  // taken or given up before
        }
        state_.store(CLAIMED, std::memory_order_release);
        return std::move(result_);
    }

private:
    static constexpr int PENDING = 0;
    static constexpr int GIVEN = 1;
    static constexpr int CLAIMED = 2;

    std::atomic<int> state_{PENDING};
    Result result_{};
};
