// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system/Policy.h"

#ifndef VIRADAVA_POLICY_FILE
#define VIRADAVA_POLICY_FILE "/etc/viradava/policy.conf"
#endif

namespace Platform {

std::optional<std::string> BuiltPolicyFile() {
    // A fixed path under /etc, which only root writes; fixed when the program is built.
    return std::string(VIRADAVA_POLICY_FILE);
}

std::optional<TSystemPolicy> BuiltSystemPolicy() {
    // The policy file is Linux's only place for it.
    return std::nullopt;
}

} // namespace Platform
