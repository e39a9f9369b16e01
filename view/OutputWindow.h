#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>
#include <vector>

#include "DensityRenderer.h"
#include "FernFile.h"

class CVandrelView;
class FernOwner;
class QScreen;
class QTimer;

// How the output sizes and frames its picture.
struct OutputSettings {
    enum class Framing {
        View,    // the region the main view shows
        Figure,  // the whole figure, framed in the output with a margin
    };
    // Empty: the picture fills the window. Otherwise a picture of its own proportions, as large
    // as fits in the window up to this size, centred on black.
    QSize size;
    Framing framing = Framing::View;

    friend bool operator==(const OutputSettings&, const OutputSettings&) = default;
};

// The largest side of an output picture of its own size.
constexpr int MAX_OUTPUT_SIDE = 8192;
constexpr int MIN_OUTPUT_SIDE = 16;

// The settings from their kept texts: `size` "screen" or "WIDTHxHEIGHT" (16 to 8192 a side),
// `framing` "view" or "figure"; anything else gives the default (the screen's size, the view's
// region).
OutputSettings ParseOutputSettings(const QString& size, const QString& framing);

// A window of its own that shows the figure alone, for a projector or a second screen. It draws
// the figure for its own size, not the view's picture enlarged: in density mode with a density
// renderer of its own at the look's quality, in points mode with the points of the table drawn
// at its size. It frames the region the view shows, scaled to fit its picture (or the whole
// figure, as its settings say), and follows every change of the figure, its look, the view's
// region and the rendering.
//
// Blackout shows black instead; a frozen output keeps its last picture while the figure changes.
// Neither does any work meanwhile. The pointer hides over it after a while without moving;
// Échap closes it, F7 and F8 switch blackout and freeze.
//
// While it shows the view's region in density mode, neither blacked out nor frozen, the view
// shows this window's pictures scaled to its size and its own renderer rests: one picture is
// refined for both, at the output's size.
class OutputWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int POINTER_IDLE_MS = 2000;
    static constexpr Qt::Key BLACKOUT_KEY = Qt::Key_F7;
    static constexpr Qt::Key FREEZE_KEY = Qt::Key_F8;

    // Shows `owner`'s figure as `view` frames it; the pointer hides after `pointerIdleMs`
    // without moving.
    OutputWindow(FernOwner& owner, CVandrelView* view, int pointerIdleMs = POINTER_IDLE_MS);
    ~OutputWindow() override;

    // Full screen on `screen`: shown there, or moved there when shown elsewhere. It takes the
    // keyboard only when `activate` is set; otherwise the window that has it keeps it.
    void ShowOn(QScreen* screen, bool activate);
    // The name of the screen ShowOn last put the window on.
    QString ScreenName() const { return screenName_; }
    bool PointerHidden() const;

    void SetSettings(const OutputSettings& settings);
    const OutputSettings& Settings() const { return settings_; }
    // Where the picture is drawn in the window: all of it, or the settings' size fitted in it
    // and centred.
    QRect PictureRect() const;
    // The newest picture, drawn for PictureRect's size in device pixels; null before the first.
    const QImage& Picture() const { return picture_; }

    void SetBlackout(bool blackout);
    bool Blackout() const { return blackout_; }
    void SetFrozen(bool frozen);
    bool Frozen() const { return frozen_; }
    // New pictures shown in the last second.
    int FrameRate() const;
    // Whether the view shows this window's density pictures.
    bool SharesWithView() const { return lending_; }
    const DensityRenderer& Renderer() const { return renderer_; }

signals:
    // The window closed, by Échap or by the window system.
    void closed();
    void blackoutChanged(bool blackout);
    void frozenChanged(bool frozen);
    // The frame rate's readout changed, about twice a second while the window is shown.
    void frameRateChanged(int framesPerSecond);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void ShowPointer();
    // Something the picture depends on changed: a new one at the next frame.
    void ScheduleRefresh();
    void Refresh();
    void OnDensityPicture();
    // A new picture to show: counted in the frame rate and painted.
    void Present(QImage picture);
    // The picture's size in device pixels.
    QSize PicturePixels() const;
    // The region of `figure` the picture shows, for a picture of `pixels`.
    FernView PlacedView(const FernFigure& figure, QSize pixels) const;
    // Lends the renderer's pictures to the view while they frame its region, and takes them back.
    void UpdateSharing();
    void UpdateFrameRate();

    FernOwner& owner_;
    QPointer<CVandrelView> view_;
    int observer_ = 0;
    QTimer* pointerTimer_ = nullptr;
    QTimer* rateTimer_ = nullptr;
    QString screenName_;
    OutputSettings settings_;
    DensityRenderer renderer_;
    QImage picture_;
    bool blackout_ = false;
    bool frozen_ = false;
    bool lending_ = false;
    // What the points picture shown was drawn from.
    struct PointsKey {
        std::vector<AffineMap> maps;
        std::vector<double> bounds;
        FernView placed;
        QSize pixels;
        friend bool operator==(const PointsKey&, const PointsKey&) = default;
    };
    std::optional<PointsKey> drawnPoints_;
    QBasicTimer frameTimer_;
    QElapsedTimer lastFrame_;
    QElapsedTimer clock_;
    std::deque<qint64> shown_;  // when each picture of the last second was shown, in ms
    int lastRate_ = -1;
};

// Which of the screens, named in `names`, the output goes to: the one named `chosen` when it is
// there, else the first one that is not the main window's (at `mainIndex`), else the main
// window's. -1 when there is no screen.
int OutputScreenIndex(const QStringList& names, const QString& chosen, int mainIndex);
