// Runs the browser tests against a private Xvfb server, with HOME in a scratch folder. The
// program makes itself a subreaper so that web processes orphaned by a helper stay visible
// to the checks for processes left behind.

#include "support/PrivateDisplay.h"
#include "support/TestPage.h"
#include "support/WebViewProcessesGone.h"

#include <gtest/gtest.h>

#include <iostream>

#include <sys/prctl.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs neither a display nor the page.
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    if (! frontEndLibraryIsInstalled())
    {
        std::cerr << "JUCE's front-end library is missing from " JUCE_FRONTEND_DIR " (run npm ci in webui)\n";
        return 1;
    }

    prctl (PR_SET_CHILD_SUBREAPER, 1);

    return runOnPrivateDisplay ([]
                                {
                                    const auto result = RUN_ALL_TESTS();

                                    // The last web view's processes may still be writing into the home folder.
                                    allWebViewProcessesGone();
                                    return result; });
}
