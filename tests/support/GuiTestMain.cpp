// Entry point of the widget tests: the offscreen platform, settings in a fresh temporary
// folder, and one application object for the whole run.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "CVandrelApp.h"
#include "FernModelRestore.h"
#include "MidiInput.h"
#include "TestDialogs.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start a fresh copy of this program rather than forking the running Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so that it goes at exit() too: a death test's child leaves that way.
    static const QTemporaryDir settings(QDir::tempPath() +
                                        QStringLiteral("/vandrel-settings-XXXXXX"));
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    // Each program the application makes has dialogs that answer in the user's place; the
    // question whether to save answers "Non" unless the test answers itself.
    CVandrelApp app(argc, argv, TestServices);
    // Every test finds the process-wide fern model as the one before it found it.
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreFernModelAfterEachTest);
    const int result = RUN_ALL_TESTS();
    // The end the program itself takes: the MIDI input closed within its limit, and a MIDI system
    // that still holds the worker (a test's server killed in the middle of a call) not waited
    // for, since ending normally would run the MIDI libraries' teardown under that call.
    CloseMidiInput(app.Objects().MidiInput());
    if (!MidiInputManager::Settle(std::chrono::milliseconds(0))) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
