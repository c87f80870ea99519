#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/run, the quick start, on a copy of the scripts with the system's tools stood in for
# (dpkg-query answers that nothing is installed, apt-get, sudo and cmake write down what they are
# asked, cmake's build leaves a program that writes down where it was started and what it saw):
# it asks for what running needs and not for the test tools, which scripts/test keeps; it builds
# the program and the example tests alone, without tests or benchmarks; and it starts the program
# in a folder holding the example tests and nothing else. Then the real CMake configures such a
# tree from the sources and offers no target of the tests, benchmarks, importer or editor.
set -u
root=${1:?usage: Run.sh SOURCE_ROOT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

tree=$work/tree
stubs=$work/stubs
log=$work/log
mkdir -p "$tree/scripts" "$stubs" "$log"
cp "$root/scripts/run" "$root/scripts/setup.sh" "$tree/scripts/"

cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = install ] || exit 0
for word; do
  case $word in -*|install) ;; *) echo "$word" >>"$STUB_LOG/installed" ;; esac
done
STUB
# cmake -S SRC -B DIR ... writes its options down; cmake --build DIR ... makes what a build
# makes in the folders scripts/run looks in: the example tests beside CMake's own files.
cat >"$stubs/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --build ]; then
  dir=$2
  shift 2
  echo "$*" >>"$STUB_LOG/builds"
  mkdir -p "$dir/ui" "$dir/examples/CMakeFiles"
  : >"$dir/examples/geografiya.t4t"
  : >"$dir/examples/matematika.t4t"
  : >"$dir/examples/Makefile"
  : >"$dir/examples/cmake_install.cmake"
  cat >"$dir/ui/viradava-uchenik" <<'PROGRAM'
#!/bin/sh
pwd >"$STUB_LOG/started-in"
ls -A >"$STUB_LOG/saw"
PROGRAM
  chmod +x "$dir/ui/viradava-uchenik"
  exit 0
fi
echo "$*" >>"$STUB_LOG/configures"
dir=
while [ $# -gt 0 ]; do
  [ "$1" = -B ] && dir=$2
  shift
done
mkdir -p "$dir" && : >"$dir/CMakeCache.txt"
STUB
chmod +x "$stubs"/*

env PATH="$stubs:$PATH" STUB_LOG="$log" DISPLAY=:99 bash "$tree/scripts/run" >"$work/out" 2>&1 ||
    fail "scripts/run failed: $(cat "$work/out")"

# What running needs, and what only the tests need.
# shellcheck source=/dev/null
source "$tree/scripts/setup.sh"
touch "$log/installed"
for package in cmake g++ qt6-base-dev qt6-charts-dev libssl-dev nlohmann-json3-dev fonts-liberation; do
    grep -qxF "$package" "$log/installed" || fail "scripts/run does not install $package"
done
for package in wine wine64 nsis g++-mingw-w64-x86-64-posix libreoffice-calc-nogui clang \
    libgtest-dev libbenchmark-dev xvfb lintian rpm libpugixml-dev libcsv-dev; do
    if grep -qxF "$package" "$log/installed"; then
        fail "scripts/run installs $package, which only the tests need"
    fi
done
for package in wine nsis libreoffice-calc-nogui clang libgtest-dev libbenchmark-dev xvfb \
    $(cat "$log/installed"); do
    printf '%s\n' "${VIRADAVA_PACKAGES[@]}" | grep -qxF "$package" ||
        fail "scripts/test's list lacks $package"
done

# The program and the example tests alone.
configures=$(cat "$log/configures" 2>/dev/null)
for option in -DBUILD_TESTING=OFF -DVIRADAVA_PROGRAM_ONLY=ON; do
    grep -qF -- "$option" <<<"$configures" || fail "scripts/run configures without $option"
done
builds=$(cat "$log/builds" 2>/dev/null)
[ -n "$builds" ] || fail "scripts/run builds nothing"
while read -r build; do
    [ "$build" = "" ] && continue
    grep -qE -- "--target viradava examples$" <<<"$build" ||
        fail "scripts/run builds more than the program and the examples: cmake --build DIR $build"
done <<<"$builds"

# Started among the example tests alone.
if [ ! -f "$log/saw" ]; then
    fail "scripts/run did not start the program"
else
    others=$(grep -vE '\.t4t$' "$log/saw")
    [ -z "$others" ] || fail "the program starts in a folder with more than the tests: $others"
    grep -qxF geografiya.t4t "$log/saw" || fail "the program starts without the example tests"
fi

# The real configuration of such a tree: no target of what running does not need.
configured=$work/configured
if cmake -S "$root" -B "$configured" -DBUILD_TESTING=OFF -DVIRADAVA_PROGRAM_ONLY=ON \
    >"$work/configure.log" 2>&1; then
    targets=$(cmake --build "$configured" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
    for target in viradava examples t4t; do
        grep -qxF "$target" <<<"$targets" || fail "the program's tree has no target $target"
    done
    for target in viradava_core_tests viradava_ui_tests viradava_editor viradava_import \
        bench_core viradava_redaktor; do
        if grep -qxF "$target" <<<"$targets"; then
            fail "the program's tree has the target $target"
        fi
    done
else
    fail "the program's tree does not configure: $(tail -20 "$work/configure.log")"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "scripts/run asks for, builds and starts what running needs, and no more."
