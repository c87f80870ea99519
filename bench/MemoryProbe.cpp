// SPDX-License-Identifier: GPL-3.0-or-later
// The child process of the CryptFile memory figure. "base" does nothing; "decrypt SOURCE DEST"
// decrypts one test file with the built-in key. Either way it prints its peak resident set in kB,
// so that the difference of the two is what CryptFile itself needed.

#include "bench/BenchSupport.h"
#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "decrypt") == 0) {
            DecryptFile(argv[2], argv[3], BuiltInCryptKey);
        } else if (argc != 2 || std::strcmp(argv[1], "base") != 0) {
            std::fprintf(stderr, "usage: %s base | decrypt SOURCE DEST\n", argv[0]);
            return 2;
        }
        std::printf("%ld\n", PeakResidentKb());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
