// Entry point of the fern's test programs: every test finds the process-wide model as the one
// before it found it, in whatever order they run.
#include <gtest/gtest.h>

#include "FernModelRestore.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreFernModelAfterEachTest);
    return RUN_ALL_TESTS();
}
