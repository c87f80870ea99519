#include "tools/t4t/WholeFile.h"

#include "core/Errors.h"
#include "core/PosixFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ReadWholeFile(const std::string& fileName) {
    TPosixFile file = TPosixFile::OpenRegularForReading(fileName);
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = file.ReadSome(buffer, sizeof buffer);
        if (got < 0)
            throw EFOpenError(FileErrorMessage("прочитать", fileName, errno));
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(got) > MaxWholeFileSize)
            throw EFOpenError(FileErrorMessage("прочитать", fileName, EFBIG));
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

namespace {

mode_t CurrentUmask() {
    // umask can only be read by setting it; the tool is single-threaded, so this is safe.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

void WriteWholeFileAtomically(const std::string& fileName, const std::string& bytes) {
    const std::size_t slash = fileName.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty())
        throw EFCreateError(FileErrorMessage("создать", fileName, EISDIR));

    // Beside the destination, so that the rename stays within one file system; hidden, so that
    // a teacher never mistakes it for a test. A long name gets a short temporary one.
    std::string temp = dir + "." + (base.size() < 200 ? base : std::string("t4t")) + ".XXXXXX";
    TPosixFile file(::mkostemp(temp.data(), O_CLOEXEC));
    if (!file)
        throw EFCreateError(FileErrorMessage("создать", fileName, errno));

    auto fail = [&](int error) {
        file.Close();
        ::unlink(temp.c_str());
        throw EFCreateError(FileErrorMessage("записать", fileName, error));
    };
    if (!file.WriteAll(bytes.data(), bytes.size()))
        fail(errno);
    // mkstemp makes the file 0600; a test is for others to read, as any file the teacher saves.
    if (::fchmod(file.Fd(), 0666 & ~CurrentUmask()) != 0)
        fail(errno);
    if (::fsync(file.Fd()) != 0)
        fail(errno);
    if (!file.Close())
        fail(errno);
    if (::rename(temp.c_str(), fileName.c_str()) != 0)
        fail(errno);
}
