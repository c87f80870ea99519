# SPDX-License-Identifier: GPL-3.0-or-later
# Shared set-up of scripts/test and scripts/run: installs the Debian packages the project needs
# when some are missing, then configures and builds a tree. Sourced, not run.

VIRADAVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# What scripts/run needs to build the pupil's program and start it: the compiler and CMake, Qt's
# widgets and charts (with the xcb platform and Qt's Russian texts), libICE and libSM (the
# session manager's connection), the libraries the core and the lesson's client link (Boost's
# headers, Avahi's client library for the lessons found on the network), and the font the windows
# are drawn in.
VIRADAVA_RUN_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-qpa-plugins qt6-translations-l10n
  libice-dev libsm-dev
  fonts-liberation
  nlohmann-json3-dev libssl-dev libboost-dev libavahi-client-dev
)
# What scripts/test needs besides: the test and benchmark libraries, the importer's libraries, the
# lesson server's SQLite and QR codes, the sanitizers' compiler, the X tools of the drives and
# screenshots, the package tools, the office suite of the spreadsheet test, the lesson's DNS-SD
# (Avahi's client library, and the daemon and D-Bus its test starts in a network of its own), the
# browser of the console's and the pupil's page's tests, npm, which fetches the page's
# accessibility checker, zbar-tools, which reads the console's QR code back, and the Windows tree's
# cross compiler, Wine, NSIS, the MSI's wixl and msitools, osslsigncode, which signs the Windows
# packages and checks their signatures, and the Python that reads the registry's exports in the
# Windows packages' tests.
VIRADAVA_PACKAGES=(
  "${VIRADAVA_RUN_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool xauth imagemagick libxcb-xtest0-dev
  openbox x11-utils fontconfig
  dpkg-dev file
  lintian rpm desktop-file-utils xdg-utils shared-mime-info libfile-mimeinfo-perl appstream man-db
  libxml2-utils
  libcsv-dev
  libsqlite3-dev sqlite3 openssl libqrencode-dev
  libreoffice-calc-nogui
  libpugixml-dev libxml2-dev poppler-utils
  avahi-daemon avahi-utils dbus-daemon iproute2 util-linux
  chromium chromium-driver python3-selenium npm zbar-tools
  g++-mingw-w64-x86-64-posix wine wine64 nsis wixl msitools osslsigncode python3
)

# viradava_install_npm: the browser tests' packages from the npm registry (tests/npm, pinned with
# their hashes in package-lock.json; no install scripts run), when they are not there yet.
viradava_install_npm() {
  [ -f "$VIRADAVA_ROOT/tests/npm/node_modules/axe-core/axe.min.js" ] && return 0
  (cd "$VIRADAVA_ROOT/tests/npm" && npm ci --ignore-scripts --no-audit --no-fund)
}

# viradava_install_packages [PACKAGE...]: installs those of the packages (by default the whole
# list, VIRADAVA_PACKAGES) that are missing.
viradava_install_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${VIRADAVA_PACKAGES[@]}")
  local missing=()
  local package
  for package in "${wanted[@]}"; do
    # A Node.js from elsewhere (NodeSource's, say) brings its own npm, which Debian's conflicts with.
    if [ "$package" = npm ] && command -v npm >/dev/null; then
      continue
    fi
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Нужны пакеты ${missing[*]}, а sudo нет: установите их от имени root." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}

# viradava_build DIR [cmake options...] [-- TARGET...]: configures DIR once and builds the
# targets (by default all of them).
viradava_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$VIRADAVA_ROOT" -B "$dir" "${options[@]}" || return 1
  fi
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" --parallel "$(nproc)"
  fi
}

# Every C++ source of the tree, NUL-separated: what git tracks, or in a tree without git (an
# exported or unpacked copy) every .cpp and .h under the root, whatever its folder, but for build
# trees (a folder holding CMakeCache.txt) and hidden folders.
viradava_source_files() {
  if git -C "$VIRADAVA_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$VIRADAVA_ROOT" ls-files -z -- '*.cpp' '*.h'
  else
    (cd "$VIRADAVA_ROOT" &&
      find . -mindepth 1 -type d \( -name '.*' -o -exec test -e '{}/CMakeCache.txt' \; \) -prune \
        -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
  fi
}

# Fails, naming the files, when a C++ source is not formatted as .clang-format says.
viradava_check_format() {
  (cd "$VIRADAVA_ROOT" && viradava_source_files | xargs -0 -r clang-format --dry-run --Werror)
}
