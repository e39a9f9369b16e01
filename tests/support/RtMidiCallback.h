#pragma once

#include <vector>

#include "MidiQueue.h"

// Hands a message to the queue as an RtMidi input callback would, with the queue as its user
// data; a missing message or queue is ignored.
inline void OnRtMidiMessage(double /*deltaSeconds*/, std::vector<unsigned char>* message,
                            void* userData) {
    if (message == nullptr || userData == nullptr) {
        return;
    }
    static_cast<MidiMessageQueue*>(userData)->Post(message->data(), message->size());
}
