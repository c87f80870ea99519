// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests' entry: a QApplication on the platform CTest names (offscreen), with the
// user's runtime, configuration and state directories replaced by empty private ones and no policy
// file, so that the working copy and the key setting of the real user are never touched.

#include "core/system/Policy.h"
#include "tests/support/TempDir.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

int main(int argc, char* argv[]) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    TTempDir runtimeDir;
    TTempDir configHome;
    TTempDir configDirs;
    TTempDir stateHome;
    ::chmod(runtimeDir.Path().c_str(), 0700);
    TScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.Path().string());
    TScopedEnv home("XDG_CONFIG_HOME", configHome.Path().string());
    TScopedEnv dirs("XDG_CONFIG_DIRS", configDirs.Path().string());
    // Where the class journal keeps records it could not deliver.
    TScopedEnv state("XDG_STATE_HOME", stateHome.Path().string());

    // Never the machine's own policy file.
    Platform::SetPolicyFileForTests(NoPolicyFile());

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
