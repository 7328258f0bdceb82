// The main function of every test program: GoogleTest's own, with its
// helper thread started first where it has one (WatcherStart.h).
#include <gtest/gtest.h>

#include "WatcherStart.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testkit::StartGoogleTestWatcher();
    return RUN_ALL_TESTS();
}
