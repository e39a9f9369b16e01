/*
 * Is the application: it owns the Program, the document and the main frame, and it routes the
 * application-level commands. InitInstance sets up French translations, makes a fresh Program, and
 * either prints the named file without a window or builds the document and frame. With a window,
 * it then opens the command-line file or a new document and shows the window. File commands first
 * ask SaveModified, then go through OpenDocumentFile. The recent-file list and the frame's menu
 * are refreshed together after every change.
 */
#include "CVandrelApp.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CVandrelDoc.h"
#include "CVandrelView.h"
#include "FernOwner.h"
#include "FileAccess.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "Messages.h"
#include "Printing.h"
#include "Resources.h"
#include "Settings.h"
#include "TransformationsDock.h"
#include "WindowPlacement.h"

namespace {

// In the bytes file names came in with, so that a name reads as the user typed it.
void PrintError(const QString& text) {
    std::fprintf(stderr, "vandrel : %s\n", EncodeFileName(text).constData());
}

}  // namespace

// Members are initialized in the order the class declares them, so makeServices_ must come before
// program_ there for MakeProgram to see the stored maker.
CVandrelApp::CVandrelApp(int& argc, char** argv, ServicesMaker makeServices)
    : QApplication(argc, argv), makeServices_(std::move(makeServices)), program_(MakeProgram()) {}

std::unique_ptr<Program> CVandrelApp::MakeProgram() const {
    // Without a maker, the Program gets default ProgramServices.
    return std::make_unique<Program>(makeServices_ ? makeServices_() : ProgramServices{});
}

CVandrelApp::~CVandrelApp() {
    // The window goes before the document it shows.
    frame_.reset();
    document_.reset();
}

namespace {

// French for the toolkit's texts that its own French catalogue lacks: the types the file
// dialog shows for folders, drives and links.
class ToolkitFrenchSupplement : public QTranslator {
public:
    // Entries are matched by exact context and source text. A null result means not found, so the
    // lookup goes on to the toolkit's catalogue.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Entry {
            const char* context;
            const char* source;
            const char* french;
        };
        static constexpr Entry ENTRIES[] = {
            {"QAbstractFileIconProvider", "Folder", "Dossier"},
            {"QAbstractFileIconProvider", "Drive", "Lecteur"},
            {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
            {"QAbstractFileIconProvider", "Unknown", "Inconnu"},
            // The printer's properties, which the catalogue leaves in English.
            {"QPrintPropertiesDialog", "Printer Properties", "Propriétés de l'imprimante"},
            {"QPrintPropertiesDialog", "Page Setup Conflicts", "Conflits de mise en page"},
            {"QPrintPropertiesDialog", "Advanced Option Conflicts", "Conflits d'options avancées"},
            {"QPrintPropertiesDialog",
             "There are conflicts in page setup options. Do you want to fix them?",
             "Des options de mise en page sont en conflit. Voulez-vous les corriger ?"},
            {"QPrintPropertiesDialog",
             "There are conflicts in some advanced options. Do you want to fix them?",
             "Des options avancées sont en conflit. Voulez-vous les corriger ?"},
            {"QPrintPropertiesWidget", "Advanced", "Avancé"},
            {"QPrintPropertiesWidget", "Job Options", "Options de la tâche"},
            {"QPrintDialog", "Invalid Pages Definition", "Pages mal indiquées"},
            {"QPrintDialog", "Duplex Settings Conflicts", "Conflit des réglages recto verso"},
            {"QPrintSettingsOutput", "Double Sided Printing", "Impression recto verso"},
            {"QPrintSettingsOutput", "Long side binding", "Reliure sur le grand côté"},
            {"QPrintSettingsOutput", "Short side binding", "Reliure sur le petit côté"},
        };
        for (const Entry& entry : ENTRIES) {
            if (std::strcmp(context, entry.context) == 0 &&
                std::strcmp(sourceText, entry.source) == 0) {
                return QString::fromUtf8(entry.french);
            }
        }
        return {};
    }
    // It loads no file, so the default, which reports an unloaded translator as empty, is
    // overridden.
    bool isEmpty() const override { return false; }
};

}  // namespace

void CVandrelApp::LoadTranslations() {
    // The whole interface is French, Qt's own dialogs and buttons included.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    translator_ = std::make_unique<QTranslator>();
    // If the toolkit's French catalogue is not found, it is simply not installed, and the
    // supplement is still installed.
    if (translator_->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(translator_.get());
    }
    // Installed last, so asked first; what it does not know goes on to the catalogue.
    supplement_ = std::make_unique<ToolkitFrenchSupplement>();
    installTranslator(supplement_.get());
}

// Returns false for print commands (exitStatus_ tells success) and for a failed start; true means
// the window is shown. The recent-file list is read before the frame is made, so the frame's menu
// can be filled from it below.
bool CVandrelApp::InitInstance(const CCommandLineInfo& info) {
    LoadTranslations();
    setApplicationName(Resources::String(Ids::AFX_IDS_APP_TITLE));
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    setApplicationVersion(QString::fromLatin1(Resources::FILE_VERSION));
    setWindowIcon(Resources::ProgramIcon());
    recentFiles_.ReadList();
    // A window of an earlier start goes with the objects it was made with.
    frame_.reset();
    document_.reset();
    // Each start gets a new Program, so nothing carries over from an earlier start.
    program_ = MakeProgram();

    if (info.shellCommand == CCommandLineInfo::Shell::FilePrint ||
        info.shellCommand == CCommandLineInfo::Shell::FilePrintTo) {
        // No document or window is made for printing.
        exitStatus_ = PrintFromCommandLine(info) ? 0 : 1;
        return false;
    }

    document_ =
        std::make_unique<CVandrelDoc>(program_->Owner(), program_->Dialogs(), program_->Notices());
    frame_ = std::make_unique<CMainFrame>(*program_, document_.get(), this);
    document_->SetWindow(frame_.get());
    // The program works on; the user learns at once that what changes will not be kept.
    const QString notKept = SettingsNotKeptReason();
    if (!notKept.isEmpty()) {
        program_->Notices().Show(QStringLiteral("Les réglages ne seront pas gardés : %1. Rendez ce "
                                                "fichier ou ce dossier accessible en écriture, ou "
                                                "libérez de la place sur le disque.")
                                     .arg(notKept));
    }
    // Each path the document settles on goes into the recent list.
    connect(document_.get(), &CVandrelDoc::pathChosen, this, &CVandrelApp::AddToRecentFileList);
    connect(frame_.get(), &CMainFrame::fileDropped, this,
            &CVandrelApp::OpenDocumentFileAfterAsking);
    frame_->UpdateRecentFileMenu(recentFiles_.Files());

    // On failure the frame is destroyed, so ExitInstance does not save the placement of a window
    // that was never shown.
    if (!ProcessShellCommand(info)) {
        frame_.reset();
        exitStatus_ = 1;
        return false;
    }
    // The file named on the command line is where the user starts: nothing to undo before it.
    program_->Owner().ClearHistory();
    ShowWindowAsLeft(*frame_);
    frame_->View()->repaint();
    return true;
}

bool CVandrelApp::ProcessShellCommand(const CCommandLineInfo& info) {
    if (info.shellCommand == CCommandLineInfo::Shell::FileOpen) {
        struct stat status {};
        // errno is read right after stat fails, before any other call could change it.
        if (::stat(EncodeFileName(info.fileName).constData(), &status) != 0) {
            // A name past the system's limits or a loop of links is not a missing file: the
            // reason is the one --render gives.
            const bool missing = errno == ENOENT || errno == ENOTDIR;
            IfsReadResult read;
            QString reason;
            // Other stat errors fall through to reading the file, only to get its reason; if the
            // read somehow succeeds, the not-found message is used anyway.
            if (missing || CVandrelDoc::ReadFernFile(info.fileName, &read, &reason)) {
                PrintError(QStringLiteral("le fichier %1 n'existe pas ; vérifiez son nom")
                               .arg(info.fileName));
            } else {
                PrintError(CVandrelDoc::ReadFailureLine(info.fileName, reason));
            }
            return false;
        }
        return OpenDocumentFile(info.fileName);
    }
    // With no file named, a new document is started.
    return document_->OnNewDocument();
}

bool CVandrelApp::LoadFileToPrint(FernOwner& owner, const QString& path) {
    const QString notRegular = NotRegularFileReason(path);
    if (!notRegular.isEmpty()) {
        PrintError(QStringLiteral("impossible d'imprimer %1 : %2 ; donnez un fichier ordinaire")
                       .arg(path, notRegular));
        return false;
    }
    // The fern a window would show for the file, as --render draws it.
    owner.Start();
    IfsReadResult read;
    QString reason;
    if (!CVandrelDoc::ReadFernFile(path, &read, &reason)) {
        PrintError(CVandrelDoc::ReadFailureLine(path, reason));
        return false;
    }
    // As for --render: a file of another kind is refused rather than printed as the start fern,
    // which its user would take for the file's own figure. An empty file prints the start fern.
    if (read.kind == IfsReadResult::Kind::Foreign) {
        PrintError(CVandrelDoc::ReadFailureLine(path, CVandrelDoc::NoFigureReason()));
        return false;
    }
    if (read.kind == IfsReadResult::Kind::Figure) {
        CVandrelDoc::ShowFigure(owner, read.figure, path);
    }
    return true;
}

bool CVandrelApp::PrintFromCommandLine(const CCommandLineInfo& info) {
    if (!LoadFileToPrint(program_->Owner(), info.fileName)) {
        return false;
    }
    // Print-to uses the named printer, and plain print uses the default one; a null result covers
    // both a printer that is not found and no printer at all.
    const QPrinterInfo printerInfo = info.shellCommand == CCommandLineInfo::Shell::FilePrintTo
                                         ? QPrinterInfo::printerInfo(info.printerName)
                                         : QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull()) {
        PrintError(info.shellCommand == CCommandLineInfo::Shell::FilePrintTo
                       ? QStringLiteral("l'imprimante %1 est introuvable ; donnez le nom d'une "
                                        "imprimante installée (lpstat -p les liste)")
                             .arg(info.printerName)
                       : QStringLiteral("aucune imprimante n'est disponible ; installez-en une "
                                        "ou choisissez une imprimante par défaut, puis "
                                        "recommencez"));
        return false;
    }
    QPrinter printer(printerInfo, QPrinter::HighResolution);
    // Only the file name, without its folder, names the print job.
    printer.setDocName(QFileInfo(info.fileName).fileName());
    // No window: the picture is the one --render draws at its default size, in the rendering
    // the window would show.
    if (!Printing::PrintPages(printer, CCommandLineInfo::DEFAULT_RENDER_SIZE, SavedRendering(),
                              program_->Owner().Look())) {
        PrintError(QStringLiteral("l'impression de %1 a échoué ; vérifiez que l'imprimante est "
                                  "allumée et accessible, puis recommencez")
                       .arg(info.fileName));
        return false;
    }
    return true;
}

// Placements are written only if a frame exists; the print path and a failed start leave none.
int CVandrelApp::ExitInstance() {
    if (frame_) {
        WriteWindowPlacement(*frame_);
        WriteDockPlacement(*frame_, *frame_->Transformations());
    }
    return exitStatus_;
}

bool CVandrelApp::OnCmdMsg(int id, bool execute) {
    static constexpr CommandRoute<CVandrelApp> routes[] = {
        {Ids::ID_FILE_NEW, [](CVandrelApp& app, int) { app.OnFileNew(); }},
        {Ids::ID_FILE_OPEN, [](CVandrelApp& app, int) { app.OnFileOpen(); }},
        {Ids::ID_FILE_PRINT_SETUP,
         [](CVandrelApp& app, int) { Printing::OnFilePrintSetup(app.frame_.get()); }},
        {Ids::ID_APP_ABOUT, [](CVandrelApp& app, int) { app.OnAppAbout(); }},
        // The recent files' commands exist only for the entries the list holds.
        {Ids::ID_FILE_MRU_FILE1, Ids::ID_FILE_MRU_FILE16,
         [](CVandrelApp& app, int id) { app.OnOpenRecentFile(id - Ids::ID_FILE_MRU_FILE1); },
         [](const CVandrelApp& app, int id) {
             // For example, with three files, the ids FILE1 to FILE1+2 are enabled and FILE1+3 is
             // not.
             return id - Ids::ID_FILE_MRU_FILE1 < app.recentFiles_.Files().size();
         }},
    };
    return DispatchCommand(routes, *this, id, execute);
}

bool CVandrelApp::OpenDocumentFile(const QString& path) {
    // The path name is set, and the view redrawn, only after the open succeeds.
    if (!document_->OnOpenDocument(path)) {
        return false;
    }
    document_->SetPathName(path);
    frame_->View()->InvalidateRect(true);
    return true;
}

bool CVandrelApp::OpenDocumentFileAfterAsking(const QString& path) {
    // A false SaveModified, such as when the user cancels, stops the open.
    return document_->SaveModified() && OpenDocumentFile(path);
}

QStringList CVandrelApp::ExamplePlaces() {
    // The folder beside the executable comes first, then the standard data folders.
    QStringList candidates{
        QDir(applicationDirPath()).filePath(QStringLiteral("../share/vandrel/examples"))};
    candidates += QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                            QStringLiteral("vandrel/examples"),
                                            QStandardPaths::LocateDirectory);
    QStringList places;
    for (const QString& candidate : candidates) {
        // canonicalPath is empty for a folder that does not exist, so such folders drop out. Links
        // are resolved, so two routes to one folder appear once, in the place it was first found.
        const QString place = QDir(candidate).canonicalPath();
        if (!place.isEmpty() && !places.contains(place)) {
            places += place;
        }
    }
    return places;
}

void CVandrelApp::OnFileNew() {
    if (!document_->SaveModified()) {
        return;
    }
    if (document_->OnNewDocument()) {
        frame_->View()->InvalidateRect(true);
    }
}

void CVandrelApp::OnFileOpen() {
    if (!document_->SaveModified()) {
        return;
    }
    const QString path = program_->Dialogs().AskOpenFernFileName(frame_.get(), ExamplePlaces());
    if (!path.isEmpty()) {
        OpenDocumentFile(path);
    }
}

void CVandrelApp::OnOpenRecentFile(int index) {
    if (!document_->SaveModified()) {
        return;
    }
    const QString path = recentFiles_.Files().at(index);
    // An entry that fails to open is removed, and the menu is rebuilt to match.
    if (!OpenDocumentFile(path)) {
        recentFiles_.Remove(index);
        frame_->UpdateRecentFileMenu(recentFiles_.Files());
    }
}

void CVandrelApp::OnAppAbout() {
    CAboutDlg about(frame_.get());
    about.DoModal();
}

void CVandrelApp::AddToRecentFileList(const QString& path) {
    recentFiles_.Add(path);
    frame_->UpdateRecentFileMenu(recentFiles_.Files());
}
