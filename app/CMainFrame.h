#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <map>
#include <span>

#include "CmdTarget.h"
#include "ExportControl.h"
#include "OutputControl.h"
#include "Resources.h"
#include "StatusPanes.h"

class CVandrelDoc;
class FernOwner;
class Program;
class CVandrelView;
class MidiLearn;
class OscInput;
class Scenes;
class QAction;
class QMenu;
class QToolBar;
class TransformationsDock;
class CRenderSettingsDlg;

// The main window: menu bar, accelerators, a dockable toolbar, a status bar and the fern view
// as its client. Every command goes through RouteCommand: the view, the document, this frame
// and the application are asked in turn, and a command that none of them handles is disabled.
// The status bar's panes, the output window and the image export are objects of their own that
// the frame holds.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    CMainFrame(Program& program, CVandrelDoc* document, CCmdTarget* application);
    // Stops MIDI input first: no message may reach the model once the window is gone.
    ~CMainFrame() override;

    CVandrelView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // Affichage › Transformations: the table of the maps, docked on the right at first.
    TransformationsDock* Transformations() const { return transformations_; }
    QAction* Action(int command) const;
    StatusPanes& Panes() const { return *panes_; }
    // Affichage › Fenêtre de sortie and Écran de sortie.
    OutputControl& Output() const { return *output_; }
    // Fichier > Exporter l'image.
    ExportControl& Export() const { return *exporter_; }

    bool OnCmdMsg(int id, bool execute) override;
    bool RouteCommand(int id, bool execute);
    // Enables each command that has a handler, and checks the bar toggles of visible bars.
    // The Edit menu's undo and redo items: enabled when there is a step, named after it.
    void UpdateEditCommands();
    void UpdateCommandUI();
    void UpdateTitle();
    // Shows the recent files in place of the greyed "Fichier récent" item, most recent first.
    void UpdateRecentFileMenu(const QStringList& files);
    // Lists the ports into MIDI › Entrée, as opening the menu does.
    void FillMidiInputMenu();
    QMenu* MidiInputMenu() const { return midiInputMenu_; }
    MidiLearn* MidiLearner() const { return midiLearn_; }
    // OSC input, listening as the settings say; its signals ask for presets and morph times.
    OscInput* Osc() const { return osc_; }
    // The presets that Program Change recalls, and the morphs between them.
    Scenes* SceneControl() const { return scenes_; }
    // MIDI › Préréglages...
    void OnPresets();
    // Affichage › Rendu › Réglages...: the dialog of the density settings, made the first time
    // it is asked for and shown beside the window.
    CRenderSettingsDlg* RenderSettings();

    // Affichage › Fenêtre de sortie: the view's picture alone, full screen on the output screen,
    // while this window stays where it is.
    void SetOutputShown(bool shown);

signals:
    // A file was dropped on the window; it opens as with Open.
    void fileDropped(const QString& path);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks whether to save a modified document; Annuler keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnCreate();
    QAction* MakeAction(int command, const QString& text);
    void BuildMenu();
    // Adds `items` to `menu`, a submenu for each item that has its own items; in an exclusive
    // submenu the items up to the first separator are one checkable choice.
    void FillMenu(QMenu* menu, std::span<const Resources::MenuItem> items, bool exclusive = false);
    void BuildToolBar();
    // The panes, the export's progress and the MIDI learning that speaks in the message pane;
    // OSC starts as the settings say, and a port that cannot be opened is said there.
    void BuildStatusBar();
    // The transformations table, where the settings left it; the view draws the maps' outlines
    // while it is shown.
    void BuildTransformationsDock();
    void ToggleTransformations();
    void ShowMessage(const QString& text);
    // Affichage > Barre d'outils / Barre d'état: shows a hidden bar, hides a shown one.
    void ToggleBar(QWidget* bar);
    // The figure on the clipboard as IFS text, and the picture as an image.
    void OnEditCopy();
    // Only the view, on the whole screen; the bars come back as they were.
    void SetFullScreen(bool on);
    void BuildOutputScreenMenu(QMenu* parent, const QString& text);

    Program& program_;
    FernOwner& owner_;
    CVandrelDoc* document_;
    int ownerObserver_ = 0;
    CCmdTarget* application_;
    CVandrelView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    TransformationsDock* transformations_ = nullptr;
    CRenderSettingsDlg* renderSettings_ = nullptr;
    StatusPanes* panes_ = nullptr;
    OutputControl* output_ = nullptr;
    ExportControl* exporter_ = nullptr;
    std::map<int, QAction*> actions_;
    int openMenus_ = 0;
    // The greyed menu item under the pointer, whose prompt the message pane shows.
    QPointer<QAction> greyedUnderPointer_;
    QStringList recentFiles_;
    QMenu* midiInputMenu_ = nullptr;
    MidiLearn* midiLearn_ = nullptr;
    Scenes* scenes_ = nullptr;
    QAction* leaveFullScreen_ = nullptr;
    bool fullScreen_ = false;
    bool wasMaximized_ = false;
    std::array<bool, 4> barsShown_{};  // menu, toolbar, status bar, transformations
    OscInput* osc_ = nullptr;
};

// A path as a menu shows it in at most `maxLength` characters: the whole file name, and as
// much of the start and the end of its folder as fits around an ellipsis.
QString ShortenedPath(const QString& path, int maxLength);
