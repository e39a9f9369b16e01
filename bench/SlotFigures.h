#pragma once

// Two figures far apart from the start fern and from each other, and a way to put a figure into
// a preset slot, for the benchmarks that load slots and morph between them.

#include <QDir>
#include <QFile>

#include "PresetSlots.h"

inline constexpr char DRAGON[] =
    "dragon {\n"
    "0.5 -0.5 0.5 0.5 0 0 0.5\n"
    "-0.5 -0.5 0.5 -0.5 1 0 0.5\n"
    "; vandrel-view 300 -150 -300\n"
    "}\n";
inline constexpr char TREE[] =
    "arbre {\n"
    "0 0 0 0.5 0 0 0.05\n"
    "0.42 -0.42 0.42 0.42 0 0.2 0.4\n"
    "0.42 0.42 -0.42 0.42 0 0.2 0.4\n"
    "0.1 0 0 0.1 0 0.2 0.15\n"
    "; vandrel-view 400 0 -100\n"
    "}\n";

// Writes `text` as the file of preset slot `slot`, its folder made when missing.
inline void PutSlot(int slot, const char* text) {
    QDir().mkpath(PresetFolder());
    QFile file(PresetPath(slot));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
    }
}
