// Runs tests that need an X display but no browser against a private Xvfb server, with HOME
// in a scratch folder.

#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    return runOnPrivateDisplay ([]
                                { return RUN_ALL_TESTS(); });
}
