#include "MidiInput.h"

void OpenMidiInput() {}
