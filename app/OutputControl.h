#pragma once

#include <QObject>

#include "OutputWindow.h"

class CVandrelView;
class FernOwner;
class StatusNotices;
class QMenu;
class QScreen;
class QWidget;

// Affichage › Fenêtre de sortie: the figure alone, drawn for the output's own size, full screen
// on the output screen, while the main window stays where it is; Affichage › Écran de sortie,
// the screens by name and geometry, the choice kept by name in the settings; Sortie noire and
// Figer la sortie. The output follows screens that come and go. Its size and framing are read
// from the settings (Output/Size, Output/Framing) each time it opens.
class OutputControl : public QObject {
    Q_OBJECT

public:
    // The output shows `owner`'s figure as `view` frames it, and goes elsewhere than
    // `window`'s screen when it can; its pointer hides after `pointerIdleMs` without moving.
    // Says through `notices` when its screen goes.
    OutputControl(FernOwner& owner, CVandrelView& view, QWidget& window, StatusNotices& notices,
                  int pointerIdleMs = OutputWindow::POINTER_IDLE_MS, QObject* parent = nullptr);
    ~OutputControl() override;

    // Opening reads the settings and starts neither black nor frozen.
    void SetShown(bool shown);
    bool Shown() const;
    // Taille de la sortie and Cadrage de la sortie: keeps them in the settings; an open output
    // follows at once.
    void ChooseSettings(const OutputSettings& settings);
    // Sortie noire and Figer la sortie, while the output is open.
    void SetBlackout(bool blackout);
    bool Blackout() const;
    void SetFrozen(bool frozen);
    bool Frozen() const;
    // Made at the first opening; null before.
    OutputWindow* Window() const { return output_; }

    // The menu whose items, in order, stand for the screens; FillScreenMenu fills them.
    void SetScreenMenu(QMenu* menu) { screenMenu_ = menu; }
    QMenu* ScreenMenu() const { return screenMenu_; }
    // The screens' items, the one the output goes to checked, as opening the menu does.
    void FillScreenMenu();
    // Chooses the screen at `index` in Qt's list and keeps its name in the settings; an open
    // output moves there.
    void ChooseScreen(int index);
    // Where the output goes: the chosen screen when it is there, else one that is not the main
    // window's, else the main window's.
    QScreen* Screen() const;

signals:
    // The output window closed, by Échap, the window system, the menu or a screen that went.
    void closed();
    // The status bar's readout: "Sortie : 60 images/s" while the output is open, else empty.
    void frameRateTextChanged(const QString& text);

private:
    void Place(QScreen* target);
    // A screen came or went while the output is open: it goes to the chosen screen when that
    // one comes back, and off a screen that went to another one, or closes when only the main
    // window's is left.
    void FollowScreens();

    FernOwner& owner_;
    CVandrelView& view_;
    QWidget& window_;
    StatusNotices& notices_;
    int pointerIdleMs_;
    OutputWindow* output_ = nullptr;
    QMenu* screenMenu_ = nullptr;
};

// The output's size and framing as the settings keep them (Output/Size, Output/Framing); the
// default ones for a missing or senseless value.
OutputSettings LoadOutputSettings();
void SaveOutputSettings(const OutputSettings& settings);
