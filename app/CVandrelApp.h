#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>
#include <memory>

#include "CmdTarget.h"
#include "CommandLine.h"
#include "Program.h"
#include "RecentFileList.h"

class CMainFrame;
class CVandrelDoc;
class QTranslator;

// The application: configures Qt, creates the document and the main window, carries out the
// command line, and takes the application-wide commands (New, Open, the recent files, Print
// setup, About).
class CVandrelApp : public QApplication, public CCmdTarget {
    Q_OBJECT

public:
    static constexpr int MAX_RECENT_FILES = 4;

    // Makes the services of each program InitInstance makes; an empty one gives the real
    // dialogs.
    using ServicesMaker = std::function<ProgramServices()>;

    CVandrelApp(int& argc, char** argv, ServicesMaker makeServices = {});
    ~CVandrelApp() override;

    // Carries out the command line (a new document, a file to open or to print). Returns false
    // when the program should end without running the event loop; the exit status is then
    // ExitStatus().
    bool InitInstance(const CCommandLineInfo& info = {});
    // Writes the main window's placement back (the recent-file list is written at each change,
    // and not again here over what another instance wrote since); returns the exit status.
    int ExitInstance();
    int ExitStatus() const { return exitStatus_; }

    bool OnCmdMsg(int id, bool execute) override;

    // Opens a file as the document; nothing changes when it cannot be opened.
    bool OpenDocumentFile(const QString& path);
    // The same, after asking whether to save a modified document (a dropped file).
    bool OpenDocumentFileAfterAsking(const QString& path);
    // Puts FILE's figure in the model for /p and /pt, read as opening it would: an IFS file's
    // maps and view, the start fern for an empty file or one of another kind. A file that is not
    // regular, or that opening refuses, is reported on standard error and false comes back.
    static bool LoadFileToPrint(FernOwner& owner, const QString& path);
    // The folders of example ferns that exist: share/vandrel/examples beside the program's
    // folder (in a build tree, a link to the source tree's), then in the data folders.
    static QStringList ExamplePlaces();

    CMainFrame* MainFrame() const { return frame_.get(); }
    CVandrelDoc* Document() const { return document_.get(); }
    // The objects of the program; InitInstance makes them afresh, with the window.
    Program& Objects() { return *program_; }
    const RecentFileList& RecentFiles() const { return recentFiles_; }

private:
    void LoadTranslations();
    bool ProcessShellCommand(const CCommandLineInfo& info);
    bool PrintFromCommandLine(const CCommandLineInfo& info);
    void OnFileNew();
    void OnFileOpen();
    void OnOpenRecentFile(int index);
    void OnAppAbout();
    void AddToRecentFileList(const QString& path);

    std::unique_ptr<Program> MakeProgram() const;

    ServicesMaker makeServices_;
    // Gone after the window and the document, which hold references to it.
    std::unique_ptr<Program> program_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<QTranslator> supplement_;
    std::unique_ptr<CVandrelDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    RecentFileList recentFiles_{MAX_RECENT_FILES};
    int exitStatus_ = 0;
};
