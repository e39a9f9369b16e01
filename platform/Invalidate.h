#pragma once

#include <QEvent>

class QWidget;

// Asks a window and every window inside it to repaint, with or without erasing the background
// first. A widget that keeps a retained picture takes InvalidateEvent and honours `erase`; the
// others are simply updated.
class InvalidateEvent : public QEvent {
public:
    static QEvent::Type EventType();

    explicit InvalidateEvent(bool erase) : QEvent(EventType()), erase_(erase) {}
    bool Erase() const { return erase_; }

private:
    bool erase_;
};

void InvalidateRect(QWidget* window, bool erase);
