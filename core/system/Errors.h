// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors the core raises. Each carries a complete message in Russian, ready for the
// program's error box or the teachers' tool's stderr; the code that can act on one catches it.

#include <stdexcept>
#include <string>

// Base of every error of our own: a message meant for a person.
class EViradavaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened or read (a test, the working copy, a setting).
class EFOpenError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// A file that cannot be created or written.
class EFCreateError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// A text that is not an integer.
class EConvertError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// A division by zero in the grade.
class EZeroDivide : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// The school's key setting is present but broken.
class EKeySettingError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// The private directory for the working copy is missing, unsafe or cannot be made.
class EWorkDirError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// Another program of the same user is in the middle of a test run.
class ERunBusyError : public EViradavaError {
public:
    using EViradavaError::EViradavaError;
};

// The system's reason for errnoValue, in Russian.
std::string SystemReason(int errnoValue);

// "Не удаётся открыть файл «name»: reason", with the system's reason for errnoValue.
std::string FileErrorMessage(const char* what, const std::string& fileName, int errnoValue);
