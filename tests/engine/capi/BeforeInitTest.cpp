// Before TesviaInit the queue takes no call and starts no worker: a call
// taken then would only be dropped. This program never calls TesviaInit.
#include <gtest/gtest.h>

#include "TesviaEngineC.h"

TEST(CBeforeInit, QueueIsRefused)
{
    struct {
        const char* m_szName;
        TesviaStatus m_eStatus;
    } cases[] = {
        {"TesviaStart", TesviaStart(2)},
        {"TesviaAddCall", TesviaAddCall(TESVIA_TEXT("<invoke name=\"f\"/>"), 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_szName);
        EXPECT_EQ(c.m_eStatus, TESVIA_E_NOT_INITIALIZED);
    }
    EXPECT_STREQ(TesviaLastError(), "TesviaAddCall: TesviaInit has not been called");
    // Stopping a queue that never started is harmless.
    EXPECT_EQ(TesviaStop(), TESVIA_OK);
}
