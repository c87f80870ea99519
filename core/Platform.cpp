// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Platform.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Platform {

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// $XDG_RUNTIME_DIR is only taken when it is absolute (a relative one is invalid and ignored) and
// private; the session manager normally makes it so, but nothing forces a user's environment to.
std::optional<std::string> PrivateRuntimeDir() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    std::string dir = WithoutTrailingSlashes(value);
    if (!PrivateDirectoryProblem(dir).empty())
        return std::nullopt;
    return dir;
}

std::string FallbackDirectory() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        throw EWorkDirError("Не найден временный каталог для рабочей копии: " + error.message());
    return WithoutTrailingSlashes(
        (temp / ("viradava-" + std::to_string(static_cast<unsigned long>(::geteuid())))).string());
}

} // namespace

std::string PrivateDirectoryProblem(const std::string& dir) {
    // lstat, so that a symlink is seen as what it is rather than as the directory it points to.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return SystemReason(errno);
    if (S_ISLNK(st.st_mode))
        return "это символьная ссылка";
    if (!S_ISDIR(st.st_mode))
        return "это не каталог";
    if (st.st_uid != ::geteuid())
        return "его владелец — другой пользователь (uid " +
               std::to_string(static_cast<unsigned long>(st.st_uid)) + ")";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return "он открыт для группы или других пользователей (права " + ModeText(st.st_mode) + ")";
    return {};
}

std::string GetWindowsDirectory() {
    if (auto dir = PrivateRuntimeDir())
        return *dir;

    const std::string dir = FallbackDirectory();
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The umask may have taken bits from the owner; put back exactly rwx for the owner.
        // A sticky temporary directory keeps others from swapping the new entry meanwhile.
        ::chmod(dir.c_str(), 0700);
    } else if (errno != EEXIST) {
        throw EWorkDirError("Не удаётся создать каталог для рабочей копии «" + dir +
                            "»: " + SystemReason(errno));
    }
    const std::string problem = PrivateDirectoryProblem(dir);
    if (!problem.empty())
        throw EWorkDirError("Каталог для рабочей копии «" + dir +
                            "» нельзя использовать: " + problem);
    return dir;
}

TFileHooks& FileHooks() {
    static TFileHooks hooks{
        [](int fd, const iovec* pieces, int count) { return ::writev(fd, pieces, count); },
        [](int fd) { return ::fsync(fd); },
    };
    return hooks;
}

} // namespace Platform
