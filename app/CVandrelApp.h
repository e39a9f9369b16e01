#pragma once

#include <QApplication>
#include <memory>

#include "CmdTarget.h"

class CMainFrame;
class CVandrelDoc;
class QTranslator;

// The application: configures Qt, creates the document and the main window, and takes the
// application-wide commands (New, Open, Print setup, About).
class CVandrelApp : public QApplication, public CCmdTarget {
    Q_OBJECT

public:
    CVandrelApp(int& argc, char** argv);
    ~CVandrelApp() override;

    // Returns false when the program should end without running the event loop.
    bool InitInstance();
    bool OnCmdMsg(int id, bool execute) override;

    CMainFrame* MainFrame() const { return frame_.get(); }
    CVandrelDoc* Document() const { return document_.get(); }

private:
    void OnFileNew();
    void LoadTranslations();

    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<CVandrelDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
};
