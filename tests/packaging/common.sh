# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging tests, sourced: where the build and its packages are, a scratch folder
# of the test's own that goes when it ends, and the checks' bookkeeping. CTest sets
# VIRADAVA_SOURCE_DIR, VIRADAVA_BUILD_DIR, VIRADAVA_PACKAGES_DIR and VIRADAVA_VERSION.
set -euo pipefail
: "${VIRADAVA_SOURCE_DIR:?}" "${VIRADAVA_BUILD_DIR:?}" "${VIRADAVA_PACKAGES_DIR:?}"
: "${VIRADAVA_VERSION:?}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/viradava-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

# need TOOL...: skips the test (exit 77) when a tool is missing; scripts/setup.sh installs them.
need() {
  local tool
  for tool; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
      exit 77
    fi
  done
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# check DESCRIPTION COMMAND...: a failure, named, when the command fails.
check() {
  local what=$1
  shift
  "$@" || fail "$what"
}

# Ends the test: the number of failed checks, or "passed" with the number of checks made.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# The .deb of a package (viradava-uchenik or viradava-uchitel), made by the setup test.
deb_of() {
  local deb
  deb=$(find "$VIRADAVA_PACKAGES_DIR/deb" -maxdepth 1 -name "${1}_${VIRADAVA_VERSION}_*.deb")
  if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "FAIL: no $1 ${VIRADAVA_VERSION} package in $VIRADAVA_PACKAGES_DIR/deb" >&2
    exit 1
  fi
  echo "$deb"
}

# The files (no directories) of a .deb, as /usr/... paths, sorted.
deb_files() {
  dpkg-deb --fsys-tarfile "$1" | tar -tf - | sed -e 's|^\./|/|' -e '/\/$/d' | LC_ALL=C sort
}

# The files `cmake --install` puts down for one component (uchenik, uchitel), or for all
# without one, as /usr/... paths, sorted.
installed_files() {
  local root="$scratch/install-${1:-all}"
  rm -rf "$root"
  DESTDIR="$root" cmake --install "$VIRADAVA_BUILD_DIR" --prefix /usr ${1:+--component "$1"} \
    >/dev/null
  (cd "$root" && find . ! -type d | sed 's|^\./|/|' | LC_ALL=C sort)
}

# same_lines DESCRIPTION FILE_A FILE_B: a failure with the difference when the two differ.
same_lines() {
  if ! diff -u "$2" "$3" >"$scratch/diff"; then
    fail "$1"
    cat "$scratch/diff" >&2
  fi
}
