#include "CVandrelView.h"

#include <QExposeEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CParametersDlg.h"
#include "DrawingResources.h"
#include "FernFraming.h"
#include "FernModel.h"
#include "FernOwner.h"
#include "Invalidate.h"
#include "MapColours.h"
#include "Messages.h"
#include "ModelFigure.h"
#include "Printing.h"
#include "Rendering.h"
#include "ResourceIds.h"

namespace {

constexpr double ZOOM_IN = 1.1;
constexpr double ZOOM_OUT = 0.9;

// Half the side of a corner's handle, in pixels; a press this far from a corner, or one pixel
// more, takes the handle.
constexpr int HANDLE_HALF = 3;
constexpr int GRAB_DISTANCE = HANDLE_HALF + 1;
// The chaos game's first steps, on their way from the start point to the figure, are left out of
// the figure's box.
constexpr int BOX_SKIP = 20;
constexpr Gesture DRAG_GESTURE{GestureKind::CanvasDrag};
constexpr Gesture ARROW_GESTURE{GestureKind::ArrowKey};

bool IsArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The canvas is redrawn at most this often, about once per frame of a 60 Hz display: a flood
// of changes costs one redraw per frame, not one per change.
constexpr qint64 FRAME_INTERVAL_MS = 16;

}  // namespace

CVandrelView::CVandrelView(FernOwner& owner, UserDialogs& dialogs, StatusNotices& notices,
                           QWidget* parent)
    : QWidget(parent), owner_(owner), dialogs_(dialogs), notices_(notices), surface_(&canvas_) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::WheelFocus);
    // One request for a density picture per change: the invalidation asks for it, or, for a
    // new table the caller repaints itself, the news does.
    observer_ = owner_.AddObserver([this](const FernNews& news) {
        if (news.figure || news.selection) {
            FollowFigure();
        }
        if (news.redraw != Redraw::None) {
            ::InvalidateRect(this, news.redraw == Redraw::Erase);
        } else if (news.figure) {
            RequestDensity();
        }
    });
    connect(&renderer_, &DensityRenderer::pictureChanged, this, &CVandrelView::OnDensityPicture);
}

CVandrelView::~CVandrelView() {
    owner_.RemoveObserver(observer_);
    if (mapDrag_ || arrowHeld_) {
        owner_.EndGesture();
    }
    // The process-wide pointers must not outlive the window and canvas they point at.
    if (FernModel::viewWindow == this) {
        FernModel::viewWindow = nullptr;
    }
    if (DrawingResources::currentSurface == &surface_) {
        DrawingResources::currentSurface = nullptr;
    }
    // Qt deletes a widget's children with it, and the dialog must live to the end of the run.
    if (ParametersState::parametersDialog != nullptr &&
        ParametersState::parametersDialog->parent() == this) {
        ParametersState::parametersDialog->setParent(
            nullptr, ParametersState::parametersDialog->windowFlags());
    }
}

bool CVandrelView::OnCmdMsg(int id, bool execute) {
    static constexpr CommandRoute<CVandrelView> routes[] = {
        // Closes the main window the way its close box does.
        {Ids::ID_APP_EXIT, [](CVandrelView& view, int) { view.window()->close(); }},
        // The page shows the picture of the view, at the view's size.
        {Ids::ID_FILE_PRINT,
         [](CVandrelView& view, int) {
             Printing::OnFilePrint(view.window(), view.dialogs_, view.Canvas().size(), true,
                                   view.CurrentRendering(), view.owner_.Look());
         }},
        {Ids::ID_FILE_PRINT_DIRECT,
         [](CVandrelView& view, int) {
             Printing::OnFilePrint(view.window(), view.dialogs_, view.Canvas().size(), false,
                                   view.CurrentRendering(), view.owner_.Look());
         }},
        {Ids::ID_FILE_PRINT_PREVIEW,
         [](CVandrelView& view, int) {
             Printing::OnFilePrintPreview(view.window(), view.Canvas().size(),
                                          view.CurrentRendering(), view.owner_.Look());
         }},
        {Ids::ID_PARAMETERS, [](CVandrelView& view, int) { view.OnParameters(); }},
        {Ids::ID_VIEW_FIT, [](CVandrelView& view, int) { view.OnViewFit(); }},
        {Ids::ID_VIEW_RENDER_POINTS,
         [](CVandrelView& view, int) {
             view.SetRendering(Rendering::Points);
             SaveRendering(Rendering::Points);
         }},
        {Ids::ID_VIEW_RENDER_DENSITY,
         [](CVandrelView& view, int) {
             view.SetRendering(Rendering::Density);
             SaveRendering(Rendering::Density);
         }},
    };
    return DispatchCommand(routes, *this, id, execute);
}

void CVandrelView::OnParameters() {
    // The dialog's parent is this view, so its window belongs to the main window, which the
    // modal run blocks.
    ParametersState::parametersDialog->DoModal();
    // Where the dialog stood is uncovered, whether or not the window system reports it: one
    // that composites windows keeps the old picture and reports nothing.
    const QRect covered = ParametersState::parametersDialog->frameGeometry();
    OnUncovered(QRegion(QRect(mapFromGlobal(covered.topLeft()), covered.size())));
}

void CVandrelView::SetHandlesShown(bool shown) {
    if (shown == handlesShown_) {
        return;
    }
    handlesShown_ = shown;
    if (!shown) {
        ReleaseMap();
    }
    FollowFigure();
}

void CVandrelView::FollowFigure() {
    if (!handlesShown_) {
        return;
    }
    // The box stays as it was at the press while a drag lasts, so that the outline follows the
    // pointer; the figure's new box comes at the release.
    if (!mapDrag_) {
        box_ = AttractorBox(FernModel::PointTable, std::min(FernModel::pointCount, POINT_COUNT),
                            FernModel::scale, BOX_SKIP);
    }
    update();
}

FernPoint CVandrelView::ToFern(QPointF pixel) const {
    return {(pixel.x() - FERN_ORIGIN_X - FernModel::panOffset.x) / FernModel::scale,
            (FERN_ORIGIN_Y + FernModel::panOffset.y - pixel.y()) / FernModel::scale};
}

QPointF CVandrelView::ToPixel(FernPoint point) const {
    return {FernModel::scale * point.x + FERN_ORIGIN_X + FernModel::panOffset.x,
            FERN_ORIGIN_Y - FernModel::scale * point.y + FernModel::panOffset.y};
}

void CVandrelView::PaintOutlines(QPainter& painter) const {
    // The figure's own maps: not the zero maps that fill the model up to four.
    const FernOwner& owner = owner_;
    const std::vector<AffineMap> maps = owner.Figure().maps;
    const int count = static_cast<int>(maps.size());
    const int selected = owner.SelectedMap();
    painter.setRenderHint(QPainter::Antialiasing);
    // The selected outline last, over the others.
    for (int n = 0; n < count; ++n) {
        const int k = selected >= 0 && selected < count ? (selected + 1 + n) % count : n;
        const bool chosen = k == selected;
        const QColor colour = MapColour(owner.Look(), k);
        QPolygonF outline;
        for (const FernPoint& corner : OutlineCorners(maps[k], box_)) {
            outline << ToPixel(corner);
        }
        painter.setPen(QPen(colour, chosen ? 2.5 : 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(outline);
        painter.setPen(QPen(colour, 1.0));
        painter.setBrush(chosen ? QBrush(colour) : QBrush(Qt::white));
        for (const QPointF& corner : outline) {
            painter.drawRect(QRectF(corner.x() - HANDLE_HALF, corner.y() - HANDLE_HALF,
                                    2 * HANDLE_HALF, 2 * HANDLE_HALF));
        }
    }
}

bool CVandrelView::PressMap(QPoint position, Qt::KeyboardModifiers modifiers) {
    if (!handlesShown_) {
        return false;
    }
    FernOwner& owner = owner_;
    const std::vector<AffineMap> maps = owner.Figure().maps;
    const MapHit hit =
        HitMap(maps, box_, owner.SelectedMap(), ToFern(position), GRAB_DISTANCE / FernModel::scale);
    if (hit.map < 0) {
        return false;
    }
    owner.SelectMap(hit.map);
    const AffineMap& map = maps[static_cast<std::size_t>(hit.map)];
    mapDrag_ = MapDrag{
        hit.map,  hit.corner, hit.corner >= 0 && modifiers.testFlag(Qt::ShiftModifier), map, box_,
        position, map};
    owner.BeginGesture(DRAG_GESTURE);
    return true;
}

void CVandrelView::DragMap(QPoint position) {
    const MapDrag& drag = *mapDrag_;
    const QPoint pixels = position - drag.press;
    const FernPoint delta{pixels.x() / FernModel::scale, -pixels.y() / FernModel::scale};
    const std::string label = MapLabel(drag.map);
    AffineMap map;
    std::string name;
    if (drag.corner < 0) {
        map = MovedMap(drag.start, delta);
        name = "le déplacement de " + label;
    } else if (drag.reshape) {
        map = ReshapedMap(drag.start, drag.box, drag.corner, delta);
        name = "la déformation de " + label;
    } else {
        const FernPoint from =
            OutlineCorners(drag.start, drag.box)[static_cast<std::size_t>(drag.corner)];
        map = TurnedMap(drag.start, OutlineCentre(drag.start, drag.box), from,
                        {from.x + delta.x, from.y + delta.y});
        name = "la rotation de " + label;
    }
    if (map == drag.applied) {
        return;
    }
    mapDrag_->applied = map;
    ReplaceMap(drag.map, map, name, DRAG_GESTURE);
}

void CVandrelView::ReleaseMap() {
    if (!mapDrag_) {
        return;
    }
    mapDrag_.reset();
    owner_.EndGesture();
    FollowFigure();
}

void CVandrelView::ReplaceMap(int k, const AffineMap& map, const std::string& name,
                              Gesture gesture) {
    FernFigure figure = owner_.Figure();
    if (k < 0 || k >= static_cast<int>(figure.maps.size())) {
        return;
    }
    figure.maps[static_cast<std::size_t>(k)] = map;
    owner_.ChangeFigure(FernChange{StepKind::MapMove, name, gesture, Redraw::Erase, false}, figure);
}

void CVandrelView::SetRendering(Rendering rendering) {
    if (rendering == rendering_) {
        return;
    }
    rendering_ = rendering;
    if (rendering == Rendering::Density) {
        RequestDensity();
    } else {
        renderer_.Stop();
        // The canvas was left alone meanwhile: it is drawn anew, as at the first paint.
        canvas_.fill(Qt::white);
        surface_.ClearDirty();
        uncovered_ = QRegion();
        paintPending_ = true;
        erasePending_ = true;
        update();
    }
    emit densityStatusChanged(DensityStatusText());
    emit shownPictureChanged();
}

QImage CVandrelView::ShownPicture() const {
    if (rendering_ != Rendering::Density) {
        return canvas_;
    }
    const QImage& picture = DensityShown().image;
    if (source_ == nullptr || picture.isNull()) {
        return picture;
    }
    QImage shown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(shown.rect()), picture, SourceRegion(picture.size()));
    return shown;
}

void CVandrelView::ShowDensityOf(const DensityRenderer* source) {
    if (source == source_) {
        return;
    }
    if (source_ != nullptr) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source != nullptr) {
        connect(source, &DensityRenderer::pictureChanged, this, &CVandrelView::OnDensityPicture);
        renderer_.Stop();
    } else {
        RequestDensity();
    }
    if (rendering_ == Rendering::Density) {
        update();
        emit densityStatusChanged(DensityStatusText());
    }
}

const DensityPicture& CVandrelView::DensityShown() const {
    return source_ != nullptr ? source_->Picture() : renderer_.Picture();
}

QRectF CVandrelView::SourceRegion(QSize picture) const {
    // The source frames the view's region scaled by the smaller ratio of the sides, centred.
    const double ratio = std::min(double(picture.width()) / std::max(1, width()),
                                  double(picture.height()) / std::max(1, height()));
    const QSizeF region(width() * ratio, height() * ratio);
    return {
        QPointF((picture.width() - region.width()) / 2, (picture.height() - region.height()) / 2),
        region};
}

QString CVandrelView::DensityStatusText() const {
    const DensityPicture& picture = DensityShown();
    if (rendering_ != Rendering::Density || picture.image.isNull()) {
        return {};
    }
    const auto quality = static_cast<qlonglong>(std::floor(picture.quality));
    return QStringLiteral("Densité : %1 points/pixel")
        .arg(QLocale(QLocale::French, QLocale::France).toString(quality));
}

void CVandrelView::RequestDensity() {
    if (rendering_ != Rendering::Density || source_ != nullptr) {
        return;
    }
    renderer_.Render(DensityRequestFor(CaptureFern(), owner_.Look(), width(), height()));
}

void CVandrelView::OnDensityPicture() {
    if (rendering_ != Rendering::Density) {
        return;
    }
    update();
    emit densityStatusChanged(DensityStatusText());
    emit shownPictureChanged();
}

void CVandrelView::FollowWindowState() {
    renderer_.SetPaused(window()->isMinimized());
}

void CVandrelView::InvalidateRect(bool erase) {
    RequestDensity();
    paintPending_ = true;
    erasePending_ = erasePending_ || erase;
    // However many invalidations come before the next frame, the canvas is redrawn once: as
    // soon as the main thread is free if the last frame is a frame's time ago, else when it is.
    if (!frameTimer_.isActive()) {
        const qint64 sinceLast = lastFrame_.isValid() ? lastFrame_.elapsed() : FRAME_INTERVAL_MS;
        frameTimer_.start(std::max<qint64>(0, FRAME_INTERVAL_MS - sinceLast), Qt::PreciseTimer,
                          this);
    }
}

void CVandrelView::OnUncovered(const QRegion& region) {
    uncovered_ |= region & rect();
    if (!uncovered_.isEmpty()) {
        InvalidateRect(false);
    }
}

bool CVandrelView::RedrawPending() const {
    return paintPending_;
}

QRect CVandrelView::RedrawCanvas() {
    // An uncovered part of the window shows only the current table, as an erase would leave it.
    QRect changed = uncovered_.boundingRect();
    if (erasePending_) {
        changed |= surface_.Dirty();
        QPainter(&canvas_).fillRect(surface_.Dirty(), Qt::white);
        surface_.ClearDirty();
    } else if (!uncovered_.isEmpty()) {
        QPainter painter(&canvas_);
        for (const QRect& rect : uncovered_) {
            painter.fillRect(rect, Qt::white);
        }
    }
    uncovered_ = QRegion();
    paintPending_ = false;
    erasePending_ = false;
    changed |= OnPaint();
    emit shownPictureChanged();
    return changed;
}

QRect CVandrelView::OnPaint() {
    FernModel::viewWindow = this;
    DrawingResources::currentSurface = &surface_;
    SelectPen(DrawingResources::FERN_PEN);
    const QRect drawn = DrawTableStrokes(surface_, canvas_.size());
    surface_.MarkDirty(drawn);
    return drawn;
}

namespace {

// The scale one wheel step gives, or nothing, with a word in the status bar, when it would not
// be a positive finite number: a file holds the last one and gives it back, and a scale of zero
// could never grow again.
std::optional<double> WheelScale(int delta, StatusNotices& notices) {
    const bool in = static_cast<std::int16_t>(delta) > 0;
    const double scale = FernModel::scale * (in ? ZOOM_IN : ZOOM_OUT);
    if (std::isfinite(scale) && scale > 0) {
        return scale;
    }
    notices.Show(in ? QStringLiteral("La fougère ne peut pas être agrandie davantage. "
                                     "Tournez la molette vers vous pour la réduire.")
                    : QStringLiteral("La fougère ne peut pas être réduite davantage. "
                                     "Tournez la molette vers l'avant pour "
                                     "l'agrandir."));
    return std::nullopt;
}

}  // namespace

bool CVandrelView::OnMouseWheel(int delta) {
    if (const std::optional<double> scale = WheelScale(delta, notices_)) {
        owner_.SetScale(*scale);
    }
    return true;
}

bool CVandrelView::OnMouseWheelAt(int delta, QPointF at) {
    const std::optional<double> scale = WheelScale(delta, notices_);
    if (!scale) {
        return true;
    }
    // The fern point under the pointer, and the pan that puts its pixel at the new scale in the
    // pointer's pixel.
    const double fernX = (at.x() - FERN_ORIGIN_X - FernModel::panOffset.x) / FernModel::scale;
    const double fernY = (FERN_ORIGIN_Y + FernModel::panOffset.y - at.y()) / FernModel::scale;
    const auto pixel = [](double v) {
        return static_cast<std::int64_t>(std::clamp(std::floor(v), -4e18, 4e18));
    };
    const PixelPoint pan{ClampToInt32(pixel(at.x()) - ScreenX(*scale * fernX)),
                         ClampToInt32(pixel(at.y()) - ScreenY(*scale * fernY))};
    owner_.SetView(*scale, pan);
    return true;
}

void CVandrelView::OnViewFit() {
    FernOwner& owner = owner_;
    owner.SetFrameSize(width(), height());
    owner.FitFigure();
}

void CVandrelView::OnLButtonDown(QPoint position) {
    FernModel::dragging = 1;
    FernModel::lastMouse = {position.x(), position.y()};
}

void CVandrelView::OnMouseMove(QPoint position) {
    if (FernModel::dragging != 1) {
        return;
    }
    const PixelPoint last = FernModel::lastMouse;
    FernModel::lastMouse = {position.x(), position.y()};
    owner_.Pan(std::int64_t{position.x()} - last.x, std::int64_t{position.y()} - last.y);
}

void CVandrelView::OnLButtonUp(QPoint /*position*/) {
    FernModel::dragging = 0;
}

bool CVandrelView::event(QEvent* event) {
    if (event->type() == InvalidateEvent::EventType()) {
        InvalidateRect(static_cast<InvalidateEvent*>(event)->Erase());
        return true;
    }
    return QWidget::event(event);
}

void CVandrelView::paintEvent(QPaintEvent* event) {
    if (rendering_ == Rendering::Density) {
        // The newest picture, and the background where it does not reach (a view grown
        // since it was made).
        QPainter painter(this);
        const QImage& picture = DensityShown().image;
        const QColor background = QColor::fromRgb(owner_.Look().tone.background);
        if (source_ != nullptr && !picture.isNull()) {
            painter.setClipRegion(event->region());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), picture, SourceRegion(picture.size()));
        } else {
            for (const QRect& rect : event->region() - QRegion(picture.rect())) {
                painter.fillRect(rect, background);
            }
            painter.setClipRegion(event->region());
            painter.drawImage(QPoint(0, 0), picture);
        }
        if (handlesShown_) {
            PaintOutlines(painter);
        }
        return;
    }
    if (paintPending_) {
        // A paint that comes before the frame, as when the window is shown, uncovered or
        // painted on demand, draws the canvas itself; what changed outside the area it was
        // asked for follows.
        const QRegion missing = QRegion(RedrawCanvas()) - event->region();
        if (!missing.isEmpty()) {
            update(missing);
        }
        emit shownPictureChanged();
    }
    QPainter painter(this);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect, canvas_, rect);
    }
    if (handlesShown_) {
        painter.setClipRegion(event->region());
        PaintOutlines(painter);
    }
}

void CVandrelView::showEvent(QShowEvent* /*event*/) {
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle != watchedWindow_) {
        if (watchedWindow_ != nullptr) {
            watchedWindow_->removeEventFilter(this);
        }
        handle->installEventFilter(this);
        watchedWindow_ = handle;
    }
    if (window() != watchedTopLevel_) {
        if (watchedTopLevel_ != nullptr) {
            watchedTopLevel_->removeEventFilter(this);
        }
        window()->installEventFilter(this);
        watchedTopLevel_ = window();
    }
    FollowWindowState();
}

bool CVandrelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedTopLevel_ && event->type() == QEvent::WindowStateChange) {
        FollowWindowState();
    }
    if (watched == watchedWindow_ && event->type() == QEvent::Expose) {
        // The window system asks for the part of the window that was hidden, by a dialog that
        // closed or by another window; Qt would only put back what its buffer holds.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QRegion exposed = static_cast<QExposeEvent*>(event)->region();
        QT_WARNING_POP
        OnUncovered(exposed.translated(-mapTo(window(), QPoint(0, 0))));
    }
    return QWidget::eventFilter(watched, event);
}

void CVandrelView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != frameTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    frameTimer_.stop();
    DrawFrame();
}

void CVandrelView::DrawFrame() {
    if (rendering_ == Rendering::Density) {
        // The pictures come from the renderer; only the outlines follow the figure here.
        if (handlesShown_ && isVisible()) {
            repaint();
        }
        return;
    }
    // A hidden view paints nothing; the paint that shows it again draws what is pending.
    if (paintPending_ && isVisible()) {
        lastFrame_.start();
        // Painted at once, so that nothing changes the table between the redraw and the paint.
        // The outlines move with the figure and the pan wherever they are: all of the window
        // is painted again while they are shown.
        const QRect changed = RedrawCanvas();
        repaint(handlesShown_ ? rect() : changed);
        emit shownPictureChanged();
    }
}

void CVandrelView::resizeEvent(QResizeEvent* /*event*/) {
    canvas_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas_.fill(Qt::white);
    surface_.Attach(&canvas_);
    surface_.ClearDirty();
    paintPending_ = true;
    erasePending_ = true;
    update();
    // A figure framed in the view stays framed as the view changes size.
    owner_.SetFrameSize(width(), height());
    RequestDensity();
}

void CVandrelView::wheelEvent(QWheelEvent* event) {
    // A vertical wheel step, whatever its size, is one zoom step; a horizontal scroll and the
    // empty begin and end events of a touchpad gesture are not wheel steps.
    const QPoint angle = event->angleDelta();
    const bool empty = angle.isNull() && event->pixelDelta().isNull();
    const bool gestureEdge = event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd;
    if ((angle.y() == 0 && angle.x() != 0) || (empty && gestureEdge)) {
        event->ignore();
        return;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        OnMouseWheelAt(angle.y(), event->position());
    } else {
        OnMouseWheel(angle.y());
    }
    event->accept();
}

void CVandrelView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !mapDrag_ &&
        !PressMap(event->position().toPoint(), event->modifiers())) {
        OnLButtonDown(event->position().toPoint());
    }
    QWidget::mousePressEvent(event);
}

void CVandrelView::mouseMoveEvent(QMouseEvent* event) {
    if (mapDrag_) {
        DragMap(event->position().toPoint());
    } else {
        OnMouseMove(event->position().toPoint());
    }
    QWidget::mouseMoveEvent(event);
}

void CVandrelView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (mapDrag_) {
            DragMap(event->position().toPoint());
            ReleaseMap();
        } else {
            OnLButtonUp(event->position().toPoint());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void CVandrelView::keyPressEvent(QKeyEvent* event) {
    FernOwner& owner = owner_;
    const int selected = owner.SelectedMap();
    if (!handlesShown_ || selected < 0 || !IsArrow(event->key()) || mapDrag_) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key repeats its press: the repeats join the step its first press began.
    if (!event->isAutoRepeat() || !arrowHeld_) {
        owner.BeginGesture(ARROW_GESTURE);
        arrowHeld_ = true;
    }
    const double step =
        (event->modifiers().testFlag(Qt::ShiftModifier) ? 10.0 : 1.0) / FernModel::scale;
    FernPoint delta;
    switch (event->key()) {
        case Qt::Key_Left:
            delta.x = -step;
            break;
        case Qt::Key_Right:
            delta.x = step;
            break;
        case Qt::Key_Up:
            delta.y = step;
            break;
        default:
            delta.y = -step;
            break;
    }
    const std::vector<AffineMap> maps = owner.Figure().maps;
    if (static_cast<std::size_t>(selected) >= maps.size()) {
        return;
    }
    const AffineMap map = maps[static_cast<std::size_t>(selected)];
    ReplaceMap(selected, MovedMap(map, delta), "le déplacement de " + MapLabel(selected),
               ARROW_GESTURE);
    event->accept();
}

void CVandrelView::keyReleaseEvent(QKeyEvent* event) {
    if (arrowHeld_ && IsArrow(event->key()) && !event->isAutoRepeat()) {
        arrowHeld_ = false;
        owner_.EndGesture();
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CVandrelView::focusOutEvent(QFocusEvent* event) {
    // A key released in another window never comes back here.
    if (arrowHeld_) {
        arrowHeld_ = false;
        owner_.EndGesture();
    }
    QWidget::focusOutEvent(event);
}
