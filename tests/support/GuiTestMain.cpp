// Entry point of the widget tests: the offscreen platform, settings in a fresh temporary
// folder, and one application object for the whole run.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

#include "CVandrelApp.h"
#include "Messages.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start a fresh copy of this program rather than forking the running Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so that it goes at exit() too: a death test's child leaves that way.
    static const QTemporaryDir settings(QDir::tempPath() +
                                        QStringLiteral("/vandrel-settings-XXXXXX"));
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    CVandrelApp app(argc, argv);
    // A test that leaves the fern changed and then closes, opens or starts anew is not kept
    // waiting by the question whether to save: it answers "Non" unless the test answers itself.
    SetQuestionHandler([](QWidget*, const QString&) { return SaveAnswer::No; });
    return RUN_ALL_TESTS();
}
