#include "MidiQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <utility>

#include "HandOver.h"
#include "MidiEvents.h"

namespace {

// The main thread's share of one wake-up: enough for several messages, short enough that the
// view still repaints many times a second while a flood lasts.
constexpr auto TIME_SLICE = std::chrono::milliseconds(8);
constexpr std::size_t INITIAL_CAPACITY = 4096;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QEvent::Type WakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

MidiMessageQueue::MidiMessageQueue(Deliver deliver)
    : deliver_(std::move(deliver)), startNs_(NowNs()) {
    // The input's thread must get through a period's messages within the period: what can be
    // done beforehand is done here, the event type's registration and room for a burst.
    WakeEventType();
    incoming_.reserve(INITIAL_CAPACITY);
}

void MidiMessageQueue::Start() {
    startNs_ = NowNs();
}

void MidiMessageQueue::Post(const unsigned char* bytes, std::size_t count) {
    const std::optional<std::uint32_t> word = PackShortMessage(bytes, count);
    if (!word) {
        return;
    }
    const Message message{*word, NowNs()};
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        incoming_.push_back(message);
        wake = !wakePosted_;
        wakePosted_ = true;
    }
    if (wake) {
        PostWake();
    }
}

void MidiMessageQueue::PostWake() {
    auto* event = NewPostedEvent<QEvent>(WakeEventType());
    HandOver(event);
    QCoreApplication::postEvent(this, event);
}

std::size_t MidiMessageQueue::Pending() const {
    const std::lock_guard lock(mutex_);
    return incoming_.size() + backlog_.size();
}

void MidiMessageQueue::customEvent(QEvent* event) {
    TakeOver(event);
    if (event->type() != WakeEventType()) {
        QObject::customEvent(event);
        return;
    }
    HandleSome();
}

void MidiMessageQueue::HandleSome() {
    {
        const std::lock_guard lock(mutex_);
        wakePosted_ = false;
        backlog_.insert(backlog_.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
    }
    const auto end = std::chrono::steady_clock::now() + TIME_SLICE;
    while (!backlog_.empty() && std::chrono::steady_clock::now() < end) {
        const Message message = backlog_.front();
        backlog_.pop_front();
        const auto elapsedMs = static_cast<std::uint32_t>((message.arrivalNs - startNs_) / 1000000);
        deliver_(message.word, elapsedMs, message.arrivalNs);
    }
    if (backlog_.empty()) {
        return;
    }
    // The rest after the events already waiting, paints among them.
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        wake = !wakePosted_;
        wakePosted_ = true;
    }
    if (wake) {
        PostWake();
    }
}
