#include "StartUp.h"

#include "CParametersDlg.h"
#include "CVandrelView.h"
#include "DrawingResources.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "MidiInput.h"
#include "Program.h"

void StartApplication(Program& program) {
    FernOwner& owner = program.Owner();
    OpenMidiInput(program.MidiInput());
    CreateFonts();
    CreateBrushesAndPens();
    FernModel::panOffset = {0, 0};
    FernModel::lastMouse = {0, 0};
    owner.Start();
    // One dialog for the run. A program made after another one (a test's) gets its own, which
    // changes its own figure.
    CParametersDlg*& dialog = ParametersState::parametersDialog;
    if (dialog != nullptr && &dialog->Owner() != &owner) {
        delete dialog;
        dialog = nullptr;
    }
    if (dialog == nullptr) {
        dialog = new CParametersDlg(owner, program.Dialogs(), nullptr);
    }
}

void AttachView(CVandrelView* view) {
    // The dialog's window belongs to the view's, which its modal run blocks.
    ParametersState::parametersDialog->setParent(view,
                                                 ParametersState::parametersDialog->windowFlags());
}
