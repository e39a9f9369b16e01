#pragma once

// Finds the MIDI controller's input port (MIDI_DEVICE_NAME, or VANDREL_MIDI_DEVICE), opens it
// and starts input; its messages are then handled on the main thread, one at a time in order
// of arrival. Without such a port, says so on standard output and leaves MIDI off. Main thread
// only; a second call closes the input the first one opened.
void OpenMidiInput();

// Stops and closes the MIDI input and drops every message not yet handled. Call it on the main
// thread before the fern model goes; it also runs when the application object is destroyed.
void CloseMidiInput();
