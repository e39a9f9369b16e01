#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class CVandrelView;
class QScreen;
class QTimer;

// A window of its own that shows only the picture of the main view, for a projector or a second
// screen: the same picture, scaled to fill the window while keeping its proportions, centred on
// black. It reads the view's picture each time the view says it changed, and changes nothing.
// The pointer hides over it after a while without moving; Échap closes it.
class OutputWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int POINTER_IDLE_MS = 2000;

    // The pointer hides after `pointerIdleMs` without moving.
    explicit OutputWindow(const CVandrelView* view, int pointerIdleMs = POINTER_IDLE_MS);

    // Full screen on `screen`: shown there, or moved there when shown elsewhere. It takes the
    // keyboard only when `activate` is set; otherwise the window that has it keeps it.
    void ShowOn(QScreen* screen, bool activate);
    // The name of the screen ShowOn last put the window on.
    QString ScreenName() const { return screenName_; }
    bool PointerHidden() const;
    // Where the view's picture is drawn in the window.
    QRect PictureRect() const;

signals:
    // The window closed, by Échap or by the window system.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPointer();

    QPointer<const CVandrelView> view_;
    QTimer* pointerTimer_ = nullptr;
    QString screenName_;
};

// Which of the screens, named in `names`, the output goes to: the one named `chosen` when it is
// there, else the first one that is not the main window's (at `mainIndex`), else the main
// window's. -1 when there is no screen.
int OutputScreenIndex(const QStringList& names, const QString& chosen, int mainIndex);
