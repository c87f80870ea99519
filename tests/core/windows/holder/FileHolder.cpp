// SPDX-License-Identifier: GPL-3.0-or-later
// A second program for the Windows layer's tests: holds a file the way one of the core's openers
// does, says "held" on its standard output, and lets go when its standard input closes.
//   viradava_file_holder lock PATH   the run lock (LockFileEx), as a test run holds it
//   viradava_file_holder copy PATH   the file open for writing, as the wipe holds the copy
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    Platform::PrepareStandardStreams();
    const std::vector<std::string> args = Platform::CommandLineArguments(argc, argv);
    if (args.size() != 2)
        return 2;
    TFile file;
    if (args[0] == "lock") {
        file = TFile::OpenLockFile(args[1]);
        if (file && !file.TryLock(true))
            file.Close();
    } else if (args[0] == "copy") {
        file = TFile::OpenRegular(args[1], O_RDWR | O_NOFOLLOW);
    }
    if (!file) {
        std::printf("failed %d\n", errno);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
