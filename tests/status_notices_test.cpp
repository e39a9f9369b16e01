#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "Messages.h"
#include "Program.h"

namespace {

// Before a display is connected the last word waits and is handed over once; a connected display
// takes every word as it comes, and once disconnected the words wait again.
TEST(StatusNoticesTest, TheLastWordWaitsUntilADisplayTakesIt) {
    StatusNotices notices;
    EXPECT_EQ(notices.TakePending(), QString());
    notices.Show(QStringLiteral("premier"));
    notices.Show(QStringLiteral("second"));
    EXPECT_EQ(notices.TakePending(), QStringLiteral("second"));
    EXPECT_EQ(notices.TakePending(), QString());

    QStringList shown;
    notices.Connect([&shown](const QString& text) { shown << text; });
    notices.Show(QStringLiteral("affiché"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("affiché")});
    EXPECT_EQ(notices.TakePending(), QString());

    notices.Connect({});
    notices.Show(QStringLiteral("en attente"));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(notices.TakePending(), QStringLiteral("en attente"));
}

// Each program has its own notices: what one program's MIDI router says reaches its own status
// bar, not another program's, and not a later one's.
TEST(StatusNoticesTest, EachProgramKeepsItsOwnNotices) {
    Program first;
    QStringList shown;
    first.Notices().Connect([&shown](const QString& text) { shown << text; });
    Program second;
    second.Notices().Show(QStringLiteral("du second"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(second.Notices().TakePending(), QStringLiteral("du second"));
    first.Notices().Connect({});
    EXPECT_EQ(Program().Notices().TakePending(), QString());
}

}  // namespace
