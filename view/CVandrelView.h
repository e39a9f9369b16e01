#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <optional>

#include "CSurface.h"
#include "CmdTarget.h"
#include "DensityRenderer.h"
#include "FernFile.h"
#include "MapGeometry.h"
#include "Rendering.h"
#include "ViewPictures.h"
#include "ViewWindow.h"

class FernOwner;
struct Gesture;
class StatusNotices;
class UserDialogs;

class QWindow;

// The one view of the main window: paints the point table on a retained canvas, zooms with the
// wheel (about the fern's origin; with Ctrl, about the pointer) and pans with a left-button drag,
// all through the fern's owner, which also learns the view's size to frame figures in it. Start-up
// sets up the process-wide state it shows (StartApplication).
//
// While the handles are shown, each map is outlined over the picture as the image of the
// figure's bounding box, with a handle at each corner. A left-button press on an outline selects
// its map; dragging its inside moves the map, dragging a handle turns and scales it about the
// outline's middle, and Shift with a handle moves that corner alone (MapGeometry.h has the
// rules). The arrow keys move the selected map by a pixel, ten with Shift. Each drag, and each
// arrow key press however long it is held, is one undo step. A press elsewhere pans as ever.
// The outlines are painted on the window only: the canvas, and so the exports and the prints,
// never hold them.
//
// In density mode the view shows the newest picture of its density renderer instead of the
// canvas, and asks it for a new one on every change of the figure, its look or the view; the
// canvas is left as it was and drawn anew, erased, when the points come back. The renderer
// pauses while the window is minimised.
//
// The canvas is what the window shows. An invalidation that erases clears it to white before
// the table is drawn again; one that does not erase draws the table over what is there, so
// points of an earlier figure stay until the next erasing repaint, or until the part of the
// window they are in is uncovered.
class CVandrelView : public QWidget, public CCmdTarget {
    Q_OBJECT

public:
    // Reports to the user through `dialogs` (a printer that cannot start) and tells the status
    // bar through `notices` (a zoom at its limit).
    CVandrelView(FernOwner& owner, UserDialogs& dialogs, StatusNotices& notices,
                 QWidget* parent = nullptr);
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
    // The same zoom step about the point `at` of the view (Ctrl with the wheel): the fern point
    // under it stays there, to within a pixel.
    bool OnMouseWheelAt(int delta, QPointF at);
    // Affichage, Ajuster à la fenêtre: the figure framed in the view.
    void OnViewFit();
    void OnLButtonDown(QPoint position);
    void OnMouseMove(QPoint position);
    void OnLButtonUp(QPoint position);
    // Runs the one Parameters dialog modally; the main window takes no input meanwhile.
    void OnParameters();
    // Whether each map's outline and handles are drawn over the picture and can be dragged:
    // while the transformations table is shown.
    void SetHandlesShown(bool shown);
    bool HandlesShown() const { return handlesShown_; }

    // Affichage › Rendu: Points or Densité.
    void SetRendering(Rendering rendering);
    Rendering CurrentRendering() const { return rendering_; }
    // What the view shows: the canvas, or the newest density picture (null before the first).
    QImage ShownPicture() const;
    // "Densité : 120 points/pixel" in density mode once a picture has come; empty otherwise.
    QString DensityStatusText() const;
    const DensityRenderer& Renderer() const { return renderer_; }
    // While `source` is set, in density mode, the view shows its pictures, which frame the
    // view's region in a picture of another size, scaled down to the view; its own renderer
    // rests meanwhile. Null: the view's own renderer again.
    void ShowDensityOf(const DensityRenderer* source);
    const DensityRenderer* DensitySource() const { return source_; }

signals:
    // ShownPicture changed: a canvas redrawn, a density picture come, the rendering switched.
    void shownPictureChanged();
    // DensityStatusText changed.
    void densityStatusChanged(const QString& text);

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
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FernOwner& owner_;
    UserDialogs& dialogs_;
    StatusNotices& notices_;
    // A drag of a map's outline: what the map, the box and the pointer were at the press.
    struct MapDrag {
        int map = -1;
        int corner = -1;  // -1: the inside
        bool reshape = false;
        AffineMap start;
        FernBox box;
        QPoint press;
        AffineMap applied;  // the map the last move gave
    };

    // Starts a drag when the press is on an outline; false when it is not (a pan then).
    bool PressMap(QPoint position, Qt::KeyboardModifiers modifiers);
    void DragMap(QPoint position);
    void ReleaseMap();
    // Puts `map` in place of map k of the figure, as a change of `gesture`.
    void ReplaceMap(int k, const AffineMap& map, const std::string& name, Gesture gesture);
    // The figure changed or another map was selected: a new box, unless a drag holds it.
    void FollowFigure();
    void PaintOutlines(QPainter& painter) const;
    FernPoint ToFern(QPointF pixel) const;
    QPointF ToPixel(FernPoint point) const;

    // The pending erase and table strokes on the canvas; returns the part of it they changed.
    QRect RedrawCanvas();
    // In density mode, asks the renderer for the picture of the figure as it is now.
    void RequestDensity();
    void OnDensityPicture();
    // Pauses the renderer while the window is minimised.
    void FollowWindowState();
    // The density picture shown: the source's or the view's own renderer's.
    const DensityPicture& DensityShown() const;
    // The part of the source's picture that frames the view's region.
    QRectF SourceRegion(QSize picture) const;

    QImage canvas_;
    CSurface surface_;
    bool handlesShown_ = false;
    FernBox box_;  // the figure's bounding box while the handles are shown
    std::optional<MapDrag> mapDrag_;
    bool arrowHeld_ = false;
    int observer_ = 0;
    bool paintPending_ = true;
    bool erasePending_ = true;
    QRegion uncovered_;  // to be erased at the next paint
    QPointer<QWindow> watchedWindow_;
    QPointer<QWidget> watchedTopLevel_;
    QBasicTimer frameTimer_;
    QElapsedTimer lastFrame_;
    Rendering rendering_ = Rendering::Points;
    DensityRenderer renderer_;
    QPointer<const DensityRenderer> source_;
};
