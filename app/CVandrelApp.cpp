#include "CVandrelApp.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "CMainFrame.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "Resources.h"

CVandrelApp::CVandrelApp(int& argc, char** argv) : QApplication(argc, argv) {}

CVandrelApp::~CVandrelApp() {
    // The window goes before the document it shows.
    frame_.reset();
    document_.reset();
}

void CVandrelApp::LoadTranslations() {
    // The whole interface is French, Qt's own dialogs and buttons included.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator_.get());
    }
}

bool CVandrelApp::InitInstance() {
    LoadTranslations();
    setApplicationName(Resources::String(Ids::AFX_IDS_APP_TITLE));
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    setWindowIcon(Resources::ProgramIcon());

    document_ = std::make_unique<CVandrelDoc>();
    frame_ = std::make_unique<CMainFrame>(document_.get(), this);
    if (!document_->OnNewDocument()) {
        return false;
    }
    frame_->showMaximized();
    frame_->View()->repaint();
    return true;
}

bool CVandrelApp::OnCmdMsg(int id, bool execute) {
    switch (id) {
        case Ids::ID_FILE_NEW:
            if (execute) {
                OnFileNew();
            }
            return true;
        default:
            return false;
    }
}

void CVandrelApp::OnFileNew() {
    if (document_->OnNewDocument()) {
        frame_->View()->InvalidateRect(true);
    }
}
