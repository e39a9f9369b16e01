#include "OutputWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "CVandrelView.h"
#include "Resources.h"

OutputWindow::OutputWindow(const CVandrelView* view, int pointerIdleMs)
    : QWidget(nullptr, Qt::Window), view_(view), pointerTimer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Sortie - vandrel"));
    setWindowIcon(Resources::ProgramIcon());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Left open, it must not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    pointerTimer_->setSingleShot(true);
    pointerTimer_->setInterval(pointerIdleMs);
    connect(pointerTimer_, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });
    if (view != nullptr) {
        connect(view, &CVandrelView::shownPictureChanged, this, [this] {
            if (isVisible()) {
                update();
            }
        });
    }
}

void OutputWindow::ShowOn(QScreen* screen, bool activate) {
    if (screen == nullptr) {
        return;
    }
    screenName_ = screen->name();
    // A window manager keeps a full-screen window where it is: it leaves full screen to move.
    if (isVisible() && isFullScreen() && this->screen() != screen) {
        showNormal();
    }
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    if (windowHandle() == nullptr) {
        create();
    }
    // What the window system reads at each showing; the attribute reaches it only at the first.
    windowHandle()->setProperty("_q_showWithoutActivating", !activate);
    setScreen(screen);
    setGeometry(screen->geometry());
    // showFullScreen() would take the keyboard whatever `activate` says.
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) |
                   Qt::WindowFullScreen);
    show();
    raise();
    if (activate) {
        activateWindow();
    }
}

bool OutputWindow::PointerHidden() const {
    return testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::BlankCursor;
}

QRect OutputWindow::PictureRect() const {
    if (view_ == nullptr) {
        return {};
    }
    const QSize picture = view_->ShownPicture().size();
    if (picture.isEmpty()) {
        return {};
    }
    QRect shown(QPoint(), picture.scaled(size(), Qt::KeepAspectRatio));
    shown.moveCenter(rect().center());
    return shown;
}

void OutputWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect target = PictureRect();
    for (const QRect& margin : QRegion(rect()) - target) {
        painter.fillRect(margin, Qt::black);
    }
    if (target.isEmpty()) {
        return;
    }
    // Enlarged, each point stays a sharp square; reduced, points would drop out unless the
    // pixels are averaged.
    const QImage picture = view_->ShownPicture();
    if (target.width() < picture.width()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(target, picture);
}

void OutputWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OutputWindow::mouseMoveEvent(QMouseEvent* event) {
    ShowPointer();
    pointerTimer_->start();
    QWidget::mouseMoveEvent(event);
}

void OutputWindow::showEvent(QShowEvent* event) {
    pointerTimer_->start();
    QWidget::showEvent(event);
}

void OutputWindow::hideEvent(QHideEvent* event) {
    pointerTimer_->stop();
    ShowPointer();
    QWidget::hideEvent(event);
}

void OutputWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

void OutputWindow::ShowPointer() {
    if (PointerHidden()) {
        unsetCursor();
    }
}

int OutputScreenIndex(const QStringList& names, const QString& chosen, int mainIndex) {
    if (names.isEmpty()) {
        return -1;
    }
    if (const qsizetype found = names.indexOf(chosen); !chosen.isEmpty() && found >= 0) {
        return static_cast<int>(found);
    }
    for (int i = 0; i < names.size(); ++i) {
        if (i != mainIndex) {
            return i;
        }
    }
    return 0;
}
