#pragma once

// Finds the MIDI controller's input port, opens it and starts input.
void OpenMidiInput();
