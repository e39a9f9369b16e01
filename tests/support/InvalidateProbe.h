#pragma once

#include <QEvent>
#include <QWidget>

#include "Invalidate.h"

// A window that counts the invalidations it is asked for, and how many of them erase.
class InvalidateProbe : public QWidget {
public:
    int invalidations = 0;
    int erasing = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == InvalidateEvent::EventType()) {
            ++invalidations;
            erasing += static_cast<InvalidateEvent*>(event)->Erase() ? 1 : 0;
            return true;
        }
        return QWidget::event(event);
    }
};
