#pragma once

#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWheelEvent>
#include <QWidget>
#include <memory>
#include <vector>

#include "CVandrelView.h"
#include "Program.h"
#include "StartUp.h"

// What the tests and the benchmarks do to a fern view on the offscreen platform.
namespace ViewHarness {

// The colour the fern's points are painted in.
inline constexpr QRgb GREEN = 0xFF00FF00;

// Paints the widget now and handles what the paint posted.
inline void Repaint(QWidget& widget) {
    widget.repaint();
    QApplication::processEvents();
}

// A view as start-up makes it: the process-wide state set up first, then the view attached to
// the program's owner.
inline std::unique_ptr<CVandrelView> MakeView(Program& program, QWidget* parent = nullptr) {
    StartApplication(program);
    auto view = std::make_unique<CVandrelView>(program.Owner(), program.Dialogs(),
                                               program.Notices(), parent);
    AttachView(view.get());
    return view;
}

// A view in a window of its own, of the given size, shown and painted once.
inline std::unique_ptr<CVandrelView> ShowView(Program& program, int width, int height) {
    auto view = MakeView(program);
    view->resize(width, height);
    view->show();
    Repaint(*view);
    return view;
}

// A wheel turn of `delta` eighths of a degree (120 is one notch, positive away from the user)
// over the widget at `at`, as the window system delivers it.
inline void Wheel(QWidget& widget, int delta, QPointF at = QPointF(10, 10)) {
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// The green pixels of a picture, row by row.
inline std::vector<QPoint> GreenPixels(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> found;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (line[x] == GREEN) {
                found.emplace_back(x, y);
            }
        }
    }
    return found;
}

}  // namespace ViewHarness
