#include "Program.h"

#include "CParametersDlg.h"
#include "Messages.h"
#include "ParametersState.h"

Program::Program()
    : router_(owner_, clock_, [](const QString& text) { ShowStatusNotice(text); }),
      midiInput_(router_.Delivery()) {}

Program::~Program() {
    CloseMidiInput(midiInput_);
    CParametersDlg*& dialog = ParametersState::parametersDialog;
    if (dialog != nullptr && &dialog->Owner() == &owner_) {
        delete dialog;
        dialog = nullptr;
    }
}
