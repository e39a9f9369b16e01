#include "Program.h"

#include "CParametersDlg.h"
#include "Messages.h"
#include "ParametersState.h"

Program::Program()
    : router_(owner_, clock_, [](const QString& text) { ShowStatusNotice(text); }),
      midiInput_([this](std::uint32_t word, std::uint32_t elapsedMs, std::int64_t arrivalNs) {
          router_.MidiInCallbackAt(0, word, elapsedMs, arrivalNs);
      }) {}

Program::~Program() {
    CloseMidiInput(midiInput_);
    CParametersDlg*& dialog = ParametersState::parametersDialog;
    if (dialog != nullptr && &dialog->Owner() == &owner_) {
        delete dialog;
        dialog = nullptr;
    }
}
