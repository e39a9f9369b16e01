#pragma once

class QWidget;

namespace FernModel {
// The fern view's window, recorded at every paint; MIDI input repaints it. Null until the
// first paint and again once the view is gone.
extern QWidget* viewWindow;
}  // namespace FernModel
