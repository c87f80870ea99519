#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The core's wings and what they may see: a file of a wing includes only the core headers of its
# own wing and the wings before it (system <- format <- cipher <- run <- journal), and no file
# outside core/system/ names a system header, a system call's header or _WIN32, so that every
# call of one system stays in core/system/linux/ or core/system/windows/ (in lesson/, the one
# folder of each system's network calls, lesson/dnssd/linux/ and lesson/dnssd/windows/, too).
set -u
root=${1:?usage: Wings.sh SOURCE_ROOT}
cd "$root" || exit 2

wings=(system format cipher run journal)
rank() {
    local i
    for i in "${!wings[@]}"; do
        [ "${wings[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

failures=0
fail() {
    echo "$1"
    failures=$((failures + 1))
}

while IFS= read -r file; do
    wing=${file#core/}
    wing=${wing%%/*}
    own=$(rank "$wing")
    if [ "$own" -lt 0 ]; then
        fail "$file: not in a wing (core/{${wings[*]}}/)"
        continue
    fi
    while IFS= read -r included; do
        target=${included#core/}
        target=${target%%/*}
        if [ "$(rank "$target")" -gt "$own" ]; then
            fail "$file: the $wing wing includes $included, of the later $target wing"
        fi
    done < <(sed -n 's/^#include "\(core\/[^"]*\)".*/\1/p' "$file")
done < <(find core -name '*.h' -o -name '*.cpp' | sort)

# The system's own headers and names, which only core/system/ may use.
system_names='_WIN32|<windows\.h>|<windns\.h>|<avahi-|lesson/dnssd/(linux|windows)/|<unistd\.h>|<sys/|<fcntl\.h>|<dirent\.h>|<pwd\.h>|<io\.h>|<shellapi\.h>|<aclapi\.h>|core/system/(linux|windows)/'
while IFS= read -r hit; do
    fail "$hit: names the system outside core/system/"
done < <(grep -n -E "$system_names" -r core tools editor import layout lesson --include='*.h' \
    --include='*.cpp' 2>/dev/null | grep -v -E '^(core/system/|lesson/dnssd/(linux|windows)/)')

# The lesson is plain C++ that builds for Windows too: no Qt, nothing of the Qt program.
while IFS= read -r hit; do
    fail "$hit: the lesson names Qt or the Qt program"
done < <(grep -n -E '^#include ["<](Q[A-Za-z]*[>/]|ui/|editor/)' -r lesson --include='*.h' \
    --include='*.cpp' 2>/dev/null)

if [ "$failures" -gt 0 ]; then
    echo "$failures problem(s)"
    exit 1
fi
echo "The core's wings include one way; only core/system/ names the system."
