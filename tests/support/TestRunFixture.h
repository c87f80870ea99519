// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test run in a private directory of its own, with a recording stand-in for the windows, and
// the scrambling of plain tests into .t4t files for it.

#include "core/run/TestRun.h"
#include "core/system/Platform.h"
#include "tests/support/RecordingView.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

inline constexpr TCryptKey TestKey{0x1234, 0x4321, 0xBEEF};

class TTestRunFixture : public ::testing::Test {
protected:
    TTempDir dir;
    TTempDir runtimeDir;
#ifdef _WIN32
    // The run keeps its copy in %LOCALAPPDATA%\Viradava.
    TScopedEnv runtime{"LOCALAPPDATA", runtimeDir.Path().string()};
    const std::string privateDir = Platform::GetWindowsDirectory();
#else
    TScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeDir.Path().string()};
#endif
    TRecordingView view;
    TTestRun run{view, [] { return TestKey; }};

    // Scrambles the plain test's bytes, as given, into dir/name.
    std::string MakeTest(const std::string& plain, const std::string& name = "test.t4t",
                         const TCryptKey& key = TestKey) {
        WriteBytes(dir / "plain.ini", plain);
        CryptFile(dir / "plain.ini", dir / name, key, true);
        std::filesystem::remove(dir / "plain.ini");
        return dir / name;
    }

#ifdef _WIN32
    std::string WorkCopy() const {
        return privateDir + "\\ZIDuduZare.tmp";
    }
#else
    std::string WorkCopy() const {
        return runtimeDir / "ZIDuduZare.tmp";
    }
#endif
};
