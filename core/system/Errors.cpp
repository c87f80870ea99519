// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Errors.h"

#include <cerrno>
#include <cstring>

// The system's reason in the program's language; strerror speaks the C locale's English, and a
// classroom machine rarely has the Russian messages installed.
std::string SystemReason(int errnoValue) {
    switch (errnoValue) {
    case ENOENT:
        return "нет такого файла или каталога";
    case EACCES:
        return "доступ запрещён";
    case EPERM:
        return "операция не позволена";
    case EISDIR:
        return "это каталог, а не файл";
    case ENOTDIR:
        return "часть пути не является каталогом";
    // Opening with O_NOFOLLOW, as WipeFile does, fails with this code when the name itself is a
    // symlink.
    case ELOOP:
        return "на этом месте стоит символьная ссылка";
    case ENOSPC:
        return "на диске нет места";
#ifdef EDQUOT
    case EDQUOT:
        return "превышена дисковая квота";
#endif
    case EROFS:
        return "файловая система доступна только для чтения";
    case EFBIG:
        return "файл слишком велик";
    case EIO:
        return "ошибка ввода-вывода";
    // TFile::TryLock sets this when another opener holds an excluding lock. On Linux EAGAIN has
    // the same value, so a separate case for it would not compile.
    case EWOULDBLOCK:
        return "файл занят другой программой";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    // OpenRegular reports ENODEV for a device, pipe or socket, while a folder gets EISDIR and its
    // own text above.
    case ENXIO:
    case ENODEV:
        return "это не обычный файл";
    default:
        return std::strerror(errnoValue);
    }
}

// The argument what is a Russian infinitive that completes the sentence: "открыть" gives "Не
// удаётся открыть файл «name»: reason".
std::string FileErrorMessage(const char* what, const std::string& fileName, int errnoValue) {
    return std::string("Не удаётся ") + what + " файл «" + fileName +
           "»: " + SystemReason(errnoValue);
}
