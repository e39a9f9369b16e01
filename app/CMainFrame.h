#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "CmdTarget.h"
#include "Resources.h"

class CVandrelDoc;
class FernOwner;
class Program;
class CVandrelView;
class DensityExport;
struct DensityPictureRequest;
class MidiLearn;
class OutputWindow;
class OscInput;
class Scenes;
class QAction;
class QLabel;
class QMenu;
class QScreen;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;
class TransformationsDock;
class CRenderSettingsDlg;

// The main window: menu bar, accelerators, a dockable toolbar, a status bar and the fern view
// as its client. Every command goes through RouteCommand: the view, the document, this frame
// and the application are asked in turn, and a command that none of them handles is disabled.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    // The status bar's panes: the message pane, then Caps, Num and Scroll Lock.
    static const std::array<int, 4> indicators;

    CMainFrame(Program& program, CVandrelDoc* document, CCmdTarget* application);
    // Stops MIDI input first: no message may reach the model once the window is gone.
    ~CMainFrame() override;

    CVandrelView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // Affichage › Transformations: the table of the maps, docked on the right at first.
    TransformationsDock* Transformations() const { return transformations_; }
    QAction* Action(int command) const;
    QString MessageText() const;
    // The density picture's quality pane: "Densité : 120 points/pixel", empty in points mode.
    QString DensityPaneText() const;
    QString IndicatorText(int pane) const;

    bool OnCmdMsg(int id, bool execute) override;
    bool RouteCommand(int id, bool execute);
    // Enables each command that has a handler, and checks the bar toggles of visible bars.
    // The Edit menu's undo and redo items: enabled when there is a step, named after it.
    void UpdateEditCommands();
    void UpdateCommandUI();
    void UpdateTitle();
    // Shows the recent files in place of the greyed "Fichier récent" item, most recent first.
    void UpdateRecentFileMenu(const QStringList& files);
    void UpdateLockIndicators();
    // The MIDI pane: the open input, lit for a moment after each message.
    QString MidiPaneText() const;
    bool MidiPaneLit() const { return midiPaneLit_; }
    // Lists the ports into MIDI › Entrée, as opening the menu does.
    void FillMidiInputMenu();
    QMenu* MidiInputMenu() const { return midiInputMenu_; }
    MidiLearn* MidiLearner() const { return midiLearn_; }
    // OSC input, listening as the settings say; its signals ask for presets and morph times.
    OscInput* Osc() const { return osc_; }
    QString OscPaneText() const;
    // The presets that Program Change recalls, and the morphs between them.
    Scenes* SceneControl() const { return scenes_; }
    // The tempo pane: "♩ 120,0" while a MIDI clock arrives, empty otherwise.
    QString TempoPaneText() const;
    // MIDI › Préréglages...
    void OnPresets();
    // Affichage › Rendu › Réglages...: the dialog of the density settings, made the first time
    // it is asked for and shown beside the window.
    CRenderSettingsDlg* RenderSettings();

    // Affichage › Fenêtre de sortie: the view's picture alone, full screen on the output screen,
    // while this window stays where it is.
    void SetOutputShown(bool shown);
    bool OutputShown() const;
    // Made at the first opening; null before.
    OutputWindow* Output() const { return output_; }
    // Affichage › Écran de sortie: the screens by name and geometry, the one the output goes to
    // checked, as opening the menu does. Choosing one keeps its name in the settings.
    void FillOutputScreenMenu();
    QMenu* OutputScreenMenu() const { return outputScreenMenu_; }
    // Where the output goes: the chosen screen when it is there, else one that is not this
    // window's, else this window's.
    QScreen* OutputScreen() const;
    // Fichier > Exporter l'image: what the view shows, the fern drawn larger or in a size of
    // its own, as points or, drawn in the background, as a density picture, into a file.
    void OnExportImage();
    // The density export running, with its progress bar and Annuler button in the status bar;
    // null when none runs.
    DensityExport* RunningExport() const { return densityExport_; }
    QProgressBar* ExportProgressBar() const { return exportProgress_; }
    QPushButton* ExportCancelButton() const { return exportCancel_; }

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
    void BuildMidiPane();
    void BuildExportPane();
    // Draws and writes the density picture on a thread of its own, the progress shown.
    void StartDensityExport(const DensityPictureRequest& request, const QString& path,
                            const QByteArray& format);
    // Only the view, on the whole screen; the bars come back as they were.
    void SetFullScreen(bool on);
    void UpdateMidiPane();
    void WatchMidiActivity();
    void BuildOutputScreenMenu(QMenu* parent, const QString& text);
    void ChooseOutputScreen(int index);
    void PlaceOutput(QScreen* target);
    // A screen came or went while the output is open: it goes to the chosen screen when that
    // one comes back, and off a screen that went to another one, or closes when only this
    // window's is left.
    void FollowScreens();
    // Starts OSC as the settings say, with its pane; a port that cannot be opened is said in
    // the message pane.
    void BuildOscPane();

    Program& program_;
    FernOwner& owner_;
    CVandrelDoc* document_;
    CCmdTarget* application_;
    CVandrelView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    TransformationsDock* transformations_ = nullptr;
    CRenderSettingsDlg* renderSettings_ = nullptr;
    QLabel* messagePane_ = nullptr;
    QLabel* densityPane_ = nullptr;
    std::array<QLabel*, 3> lockPanes_{};
    QTimer* lockTimer_ = nullptr;
    std::map<int, QAction*> actions_;
    int openMenus_ = 0;
    // The greyed menu item under the pointer, whose prompt the message pane shows.
    QPointer<QAction> greyedUnderPointer_;
    QStringList recentFiles_;
    QMenu* midiInputMenu_ = nullptr;
    MidiLearn* midiLearn_ = nullptr;
    Scenes* scenes_ = nullptr;
    QLabel* tempoPane_ = nullptr;
    QAction* leaveFullScreen_ = nullptr;
    bool fullScreen_ = false;
    bool wasMaximized_ = false;
    std::array<bool, 4> barsShown_{};  // menu, toolbar, status bar, transformations
    QLabel* midiPane_ = nullptr;
    QTimer* midiActivityTimer_ = nullptr;
    std::uint64_t midiMessagesSeen_ = 0;
    qint64 midiLitAtMs_ = 0;
    bool midiPaneLit_ = false;
    OutputWindow* output_ = nullptr;
    QMenu* outputScreenMenu_ = nullptr;
    OscInput* osc_ = nullptr;
    QLabel* oscPane_ = nullptr;
    DensityExport* densityExport_ = nullptr;
    QProgressBar* exportProgress_ = nullptr;
    QPushButton* exportCancel_ = nullptr;
    QTimer* exportTimer_ = nullptr;
};

// A path as a menu shows it in at most `maxLength` characters: the whole file name, and as
// much of the start and the end of its folder as fits around an ellipsis.
QString ShortenedPath(const QString& path, int maxLength);
// The tempo pane's text for `bpm` quarter notes a minute: "♩ 120,0".
QString TempoText(double bpm);
