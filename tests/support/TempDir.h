// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary directory for one test, removed with everything in it when the test ends, and the
// small file helpers the tests share. Names are UTF-8, on Windows too.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include "core/system/windows/Text.h"

#include <random>
#else
#include <unistd.h>
#endif

// A path from a UTF-8 name and back (std::filesystem speaks the ANSI code page on Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(WinText::Widen(name));
#else
    return std::filesystem::path(name);
#endif
}

inline std::string Utf8Name(const std::filesystem::path& path) {
#ifdef _WIN32
    return WinText::Narrow(path.native());
#else
    return path.string();
#endif
}

class TTempDir {
public:
    TTempDir() {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("viradava-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                path_ = candidate;
        }
        if (path_.empty())
            throw std::runtime_error("no temporary directory");
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "viradava-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir() {
        std::error_code ignored;
        // Tests may leave files without permissions behind; give them back before removing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const {
        return path_;
    }
    std::string operator/(const std::string& name) const {
        return Utf8Name(path_ / Utf8Path(name));
    }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(Utf8Path(fileName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + fileName);
}

inline std::string ReadBytes(const std::string& fileName) {
    std::ifstream in(Utf8Path(fileName), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + fileName);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
// Sets the process's umask for the lifetime of the object.
class TScopedUmask {
public:
    explicit TScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~TScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};
#endif

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string* value) : name_(name) {
#ifdef _WIN32
        old_ = WinText::Environment(name);
        hadOld_ = !old_.empty();
#else
        if (const char* old = std::getenv(name)) {
            hadOld_ = true;
            old_ = old;
        }
#endif
        Set(value);
    }
    TScopedEnv(const char* name, const std::string& value) : TScopedEnv(name, &value) {}
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;
    ~TScopedEnv() {
        Set(hadOld_ ? &old_ : nullptr);
    }

private:
    void Set(const std::string* value) {
#ifdef _WIN32
        // Both the C runtime's copy (getenv) and the system's (GetEnvironmentVariableW, and what
        // a started program inherits); an empty value removes the variable.
        ::_wputenv_s(WinText::Widen(name_).c_str(),
                     value != nullptr ? WinText::Widen(*value).c_str() : L"");
#else
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
#endif
    }

    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};
