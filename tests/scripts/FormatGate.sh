#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The format gate of a tree without git (viradava_check_format in scripts/setup.sh, as an
# exported or unpacked copy runs it): a tree whose sources are all formatted passes; one
# misformatted file fails it and is named, whichever folder it is in, the folders of today and
# one the tree does not have yet; build trees and hidden folders are not looked into.
set -u
root=${1:?usage: FormatGate.sh SOURCE_ROOT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

formatted=$'// Written as .clang-format says.\nint Answer() {\n    return 42;\n}\n'
misformatted=$'int  Answer( ){return 42;}\n'
folders=(core core/system/linux import ui editor win32 layout tools/t4t tests/core bench fuzz)

# A tree of its own, out of reach of any git repository above it, with a formatted source in
# each folder that holds sources.
make_tree() {
    local tree=$work/tree folder
    rm -rf "$tree"
    mkdir -p "$tree/scripts"
    cp "$root/.clang-format" "$tree/"
    cp "$root/scripts/setup.sh" "$tree/scripts/"
    for folder in "${folders[@]}"; do
        mkdir -p "$tree/$folder"
        printf '%s' "$formatted" >"$tree/$folder/Clean.cpp"
        printf '%s' "$formatted" >"$tree/$folder/Clean.h"
    done
    echo "$tree"
}

# The gate's status and what it printed.
gate() {
    (
        export GIT_CEILING_DIRECTORIES=$work
        source "$1/scripts/setup.sh"
        viradava_check_format
    ) >"$work/out" 2>&1
}

tree=$(make_tree)
if ! gate "$tree"; then
    fail "a tree formatted throughout fails the gate: $(cat "$work/out")"
fi
if git -C "$tree" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    fail "the tree is inside a git work tree; the case needs one without"
fi

# Name | the misformatted file.
fault_cases=(
    "the editor|editor/EditorWindow.cpp"
    "the Win32 windows|win32/Program.cpp"
    "the layout tables|layout/Tables.h"
    "a folder the tree does not have today|lesson/Client.cpp"
    "deep in the core|core/system/linux/LinuxFile.cpp"
    "a name with a blank|editor/Second Window.h"
)
for case in "${fault_cases[@]}"; do
    name=${case%%|*}
    file=${case#*|}
    tree=$(make_tree)
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s' "$misformatted" >"$tree/$file"
    if gate "$tree"; then
        fail "$name: a misformatted $file passes the gate"
    elif ! grep -qF "$file" "$work/out"; then
        fail "$name: the gate fails without naming $file: $(cat "$work/out")"
    fi
done

# Name | a misformatted file the gate must not look at.
ignored_cases=(
    "a build tree's generated source|build/ui/viradava_ui_autogen/mocs_compilation.cpp|build"
    "a build tree of another name|out-win/core/Generated.h|out-win"
    "a hidden folder|.cache/clangd/Index.h|"
)
for case in "${ignored_cases[@]}"; do
    IFS='|' read -r name file build <<<"$case"
    tree=$(make_tree)
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s' "$misformatted" >"$tree/$file"
    if [ -n "$build" ]; then
        : >"$tree/$build/CMakeCache.txt"
    fi
    if ! gate "$tree"; then
        fail "$name: the gate looks into $file: $(cat "$work/out")"
    fi
done

# The project itself, exported as its files stand without git: it passes as it does with git,
# and fails once a file of editor/ drifts. (In a tree that is itself an export there is no git
# to say which files are the project's, and the cases above stand alone.)
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    export_tree=$work/export
    mkdir -p "$export_tree"
    git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar -C "$export_tree" -xf -
    if ! gate "$export_tree"; then
        fail "the project exported without git fails the gate: $(head -20 "$work/out")"
    fi
    printf '%s' "$misformatted" >>"$export_tree/editor/Main.cpp"
    if gate "$export_tree" || ! grep -qF "editor/Main.cpp" "$work/out"; then
        fail "the project exported without git passes with a misformatted editor/Main.cpp"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "The format gate without git holds in every case."
