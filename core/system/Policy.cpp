// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Policy.h"

#include <utility>

namespace Platform {

namespace {

// Set by tests alone.
std::optional<std::string>& TestPolicyFile() {
    // Built at the first call, so it is ready even for a caller that runs while other files'
    // statics are still being set up.
    static std::optional<std::string> path;
    return path;
}

} // namespace

std::optional<std::string> PolicyFile() {
    if (TestPolicyFile())
        return TestPolicyFile();
    return BuiltPolicyFile();
}

std::optional<TSystemPolicy> SystemPolicy() {
    // A test's file stands in for the whole policy, so the machine's own store must not add its
    // sections to it.
    if (TestPolicyFile())
        return std::nullopt;
    return BuiltSystemPolicy();
}

void SetPolicyFileForTests(std::optional<std::string> path) {
    TestPolicyFile() = std::move(path);
}

} // namespace Platform
