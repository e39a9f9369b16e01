#pragma once

#include <QEvent>
#include <functional>
#include <utility>

class QObject;

// Hand-overs between threads through Qt's event queue, marked for ThreadSanitizer. Qt is not
// built with it, so the lock inside postEvent is not seen: the sender calls HandOver(key) once
// it has written all it hands over, the receiver TakeOver(key) before it reads, and the writes
// are then known to come before the reads. Both do nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define VANDREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VANDREL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VANDREL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
// In the runtime, though not in every compiler's copy of its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

inline void HandOver([[maybe_unused]] const void* key) {
#ifdef VANDREL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void TakeOver([[maybe_unused]] const void* key) {
#ifdef VANDREL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

// An event to post to another thread, made so that ThreadSanitizer does not count its making
// as a write of the sender: any code of the receiving thread that reads it first (an
// application-wide event filter reads every event's type) would otherwise be reported, as
// the lock in postEvent that orders them is not seen. What the event carries is handed over
// with HandOver and TakeOver as usual.
template <class Event, class... Args>
Event* NewPostedEvent(Args&&... args) {
#ifdef VANDREL_THREAD_SANITIZER
    __tsan_ignore_thread_begin();
#endif
    auto* event = new Event(std::forward<Args>(args)...);
#ifdef VANDREL_THREAD_SANITIZER
    __tsan_ignore_thread_end();
#endif
    return event;
}

// A function to run on the thread of the object it is posted to. The function and what it holds
// are destroyed there too, whether it ran or not (the receiver gone, or not one that runs calls).
class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> call);
    ~CallEvent() override;
    CallEvent(const CallEvent&) = delete;
    CallEvent& operator=(const CallEvent&) = delete;

    static QEvent::Type EventType();
    void Run();

private:
    std::function<void()> call_;
};

// Posts `call` to run on the thread of `receiver`, whose customEvent passes its events to
// RunCall. From any thread; never waits.
void PostCall(QObject* receiver, std::function<void()> call);
// Runs the call of a CallEvent and returns true; false for any other event.
bool RunCall(QEvent* event);
