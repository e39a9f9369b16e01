/*
 * Keeps the view's rendering in the settings as one of two strings; reading gives Density only for
 * the density string, and Points for any other value or when OpenSettings yields nothing.
 */
#include "Rendering.h"

#include <QString>

#include "Settings.h"

namespace {

const QString RENDERING_KEY = QStringLiteral("View/Rendering");
const QString POINTS_VALUE = QStringLiteral("points");
const QString DENSITY_VALUE = QStringLiteral("density");

}  // namespace

Rendering SavedRendering() {
    if (const auto settings = OpenSettings()) {
        if (settings->value(RENDERING_KEY).toString() == DENSITY_VALUE) {
            return Rendering::Density;
        }
    }
    return Rendering::Points;
}

void SaveRendering(Rendering rendering) {
    // When OpenSettings yields nothing, the choice is dropped without any report.
    if (const auto settings = OpenSettings()) {
        settings->setValue(RENDERING_KEY,
                           rendering == Rendering::Density ? DENSITY_VALUE : POINTS_VALUE);
    }
}
