#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "CSurface.h"
#include "CmdTarget.h"
#include "ViewWindow.h"

class QWindow;

// The one view of the main window: paints the point table on a retained canvas, zooms with the
// wheel and pans with a left-button drag, both through the fern's owner. Start-up sets up the
// process-wide state it shows (StartApplication).
//
// The canvas is what the window shows. An invalidation that erases clears it to white before
// the table is drawn again; one that does not erase draws the table over what is there, so
// points of an earlier figure stay until the next erasing repaint, or until the part of the
// window they are in is uncovered.
class CVandrelView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    explicit CVandrelView(QWidget* parent = nullptr);
    ~CVandrelView() override;

    bool OnCmdMsg(int id, bool execute) override;

    // Marks the canvas for redrawing, with or without erasing first; it is redrawn, and the
    // changed part brought to the screen, at the next frame.
    void InvalidateRect(bool erase);
    // Part of the window was uncovered: it is erased and the table drawn again, so that only
    // the current table shows there.
    void OnUncovered(const QRegion& region);
    // An invalidation not yet drawn on the canvas.
    bool RedrawPending() const;
    // The frame: redraws the canvas if an invalidation is pending and the view is shown, and
    // brings the changed part to the screen. The frame timer calls it.
    void DrawFrame();
    const QImage& Canvas() const { return canvas_; }

    // Draws the whole point table, shifted by the pan offset, onto the canvas; returns the part
    // of the canvas it covers.
    QRect OnPaint();
    bool OnMouseWheel(int delta);
    void OnLButtonDown(QPoint position);
    void OnMouseMove(QPoint position);
    void OnLButtonUp(QPoint position);
    // Runs the one Parameters dialog modally; the main window takes no input meanwhile.
    void OnParameters();
    // Whether each map's outline and handles are drawn over the picture and can be dragged:
    // while the transformations table is shown.
    void SetHandlesShown(bool shown);
    bool HandlesShown() const { return handlesShown_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The pending erase and table strokes on the canvas; returns the part of it they changed.
    QRect RedrawCanvas();

    QImage canvas_;
    CSurface surface_;
    bool handlesShown_ = false;
    bool paintPending_ = true;
    bool erasePending_ = true;
    QRegion uncovered_;  // to be erased at the next paint
    QPointer<QWindow> watchedWindow_;
    QBasicTimer frameTimer_;
    QElapsedTimer lastFrame_;
};

// Draws the picture as an erasing repaint of the view shows it (white, the table at the pan
// offset) into an image of the given size, without a window.
QImage RenderStartPicture(QSize size);
// The same fern drawn `factor` times as large into an image `factor` times the size, with
// `factor` squared times as many points, run on a copy of the model: the model, its table and
// its generator do not change.
QImage RenderEnlarged(QSize size, int factor);
