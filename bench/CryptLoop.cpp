// SPDX-License-Identifier: GPL-3.0-or-later
// The plain loop that the file figures are held against: a file read in blocks, turned by the
// core's cipher (TCipherStream), written out, with nothing else. "copy" writes a new file and
// closes it, as the working copy is made; "atomic" writes a temporary file beside the
// destination, flushes it to the disk and renames it over the destination, as a tool that must
// never leave half a file behind does. Prints the nanoseconds from opening the source to the
// destination in place.
//   bench_crypt_loop copy|atomic encrypt|decrypt SOURCE DEST

#include "core/cipher/KeySetting.h"
#include "core/cipher/ZIVaziz.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "bench_crypt_loop: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

long long NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "copy") != 0 && std::strcmp(argv[1], "atomic") != 0) ||
        (std::strcmp(argv[2], "encrypt") != 0 && std::strcmp(argv[2], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: %s copy|atomic encrypt|decrypt SOURCE DEST\n", argv[0]);
        return 2;
    }
    const bool atomic = std::strcmp(argv[1], "atomic") == 0;
    const bool encrypt = std::strcmp(argv[2], "encrypt") == 0;
    const std::string sourceName = argv[3];
    const std::string destName = argv[4];
    std::string writtenName = atomic ? destName + ".XXXXXX" : destName;

    const long long start = NowNs();
    const int source = ::open(sourceName.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        Fail("cannot open", sourceName);
    const int dest = atomic
                         ? ::mkostemp(writtenName.data(), O_CLOEXEC)
                         : ::open(destName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (dest < 0)
        Fail("cannot create", writtenName);
    static std::uint8_t in[BlockSize];
    static std::uint8_t out[BlockSize];
    TCipherStream cipher(BuiltInCryptKey, encrypt);
    for (;;) {
        const ssize_t got = ::read(source, in, sizeof in);
        if (got < 0)
            Fail("cannot read", sourceName);
        if (got == 0)
            break;
        cipher.Process(in, out, static_cast<std::size_t>(got));
        for (ssize_t put = 0; put < got;) {
            const ssize_t now = ::write(dest, out + put, static_cast<std::size_t>(got - put));
            if (now < 0)
                Fail("cannot write", writtenName);
            put += now;
        }
    }
    ::close(source);
    if (atomic && ::fsync(dest) != 0)
        Fail("cannot flush", writtenName);
    if (::close(dest) != 0)
        Fail("cannot close", writtenName);
    if (atomic && ::rename(writtenName.c_str(), destName.c_str()) != 0)
        Fail("cannot rename", writtenName);
    std::printf("%lld\n", NowNs() - start);
    return 0;
}
