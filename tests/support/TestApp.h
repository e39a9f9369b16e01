#pragma once

#include <QApplication>

#include "CVandrelApp.h"
#include "Program.h"

// The objects of the test program's application, which its InitInstance makes afresh for each
// test.
inline Program& AppObjects() {
    return static_cast<CVandrelApp*>(qApp)->Objects();
}
