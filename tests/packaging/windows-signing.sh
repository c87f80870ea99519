#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages signed with a school's certificate (make-package.sh --sign CERT KEY, as
# scripts/windows-package --sign passes it on), with a certificate for code signing that the test
# makes with openssl: every program in the zip, the installer, the uninstaller it puts down
# (installed under Wine for the user alone, in a prefix of the test's own) and the MSI carry a
# signature that `osslsigncode verify` finds good against that certificate, and not against
# another; an unsigned program is found unsigned. A path the signing command line cannot hold is
# refused before anything is made.
# CTest sets VIRADAVA_UCHENIK_EXE, VIRADAVA_T4T_EXE and VIRADAVA_EXAMPLES_DIR besides common.sh's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
: "${VIRADAVA_UCHENIK_EXE:?}" "${VIRADAVA_T4T_EXE:?}" "${VIRADAVA_EXAMPLES_DIR:?}"
need osslsigncode openssl wine wineserver wixl msibuild makensis convert x86_64-w64-mingw32-strip

# make_certificate NAME: NAME.pem and NAME.key, a self-signed certificate for code signing.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1/O=School" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$scratch/$1.key" -out "$scratch/$1.pem" >/dev/null 2>&1
}
make_certificate school
make_certificate other

package() {
  "$VIRADAVA_SOURCE_DIR/packaging/windows/make-package.sh" --version "$VIRADAVA_VERSION" \
    --uchenik "$VIRADAVA_UCHENIK_EXE" --t4t "$VIRADAVA_T4T_EXE" \
    --examples "$VIRADAVA_EXAMPLES_DIR" "$@"
}
if ! package --out "$scratch/out" --sign "$scratch/school.pem" "$scratch/school.key" \
     >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log" >&2
  echo "FAIL: make-package.sh --sign" >&2
  exit 1
fi
out="$scratch/out"
name="viradava-$VIRADAVA_VERSION-windows-x64"
setup="$out/viradava-$VIRADAVA_VERSION-setup.exe"
msi="$out/viradava-$VIRADAVA_VERSION-x64.msi"

# signed_by FILE CERT: osslsigncode finds a good signature of CERT's on FILE.
signed_by() { osslsigncode verify -CAfile "$2" -in "$1" >"$scratch/verify.log" 2>&1; }
# check_signed FILE WHAT
check_signed() {
  if ! signed_by "$1" "$scratch/school.pem"; then
    fail "$2 has no good signature of the school's"
    cat "$scratch/verify.log" >&2
  fi
  check "$2 passes as signed by another certificate" \
    bash -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' _ "$scratch/other.pem" "$1"
}

mkdir "$scratch/unzipped"
(cd "$scratch/unzipped" && cmake -E tar xf "$out/$name.zip")
check_signed "$scratch/unzipped/$name/viradava-uchenik.exe" "the zip's viradava-uchenik.exe"
check_signed "$scratch/unzipped/$name/t4t.exe" "the zip's t4t.exe"
check_signed "$setup" "the installer"
check_signed "$msi" "the MSI"
# What the signature is found on: a program as built, unsigned, is not.
x86_64-w64-mingw32-strip -o "$scratch/unsigned.exe" "$VIRADAVA_T4T_EXE"
check "an unsigned program passes as signed" \
  bash -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' _ "$scratch/school.pem" \
  "$scratch/unsigned.exe"

# The programs and the uninstaller the installer puts down.
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all HOME="$scratch/home" LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
status=0
wine "$setup" /S /CurrentUser /T4T >/dev/null 2>&1 || status=$?
wineserver -w
check "setup.exe /S /CurrentUser /T4T: exit status $status" test "$status" -eq 0
installed=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -path '*/AppData/Local/Programs/Viradava' | head -1)
check "nothing installed in %LOCALAPPDATA%\\Programs\\Viradava" test -n "$installed"
for program in uninstall.exe viradava-uchenik.exe t4t.exe; do
  check_signed "$installed/$program" "the installed $program"
done

# The signing runs as one shell command line in makensis: a path that would break out of its
# quotes is refused, and nothing is made.
cp "$scratch/school.key" "$scratch/a\"b.key"
status=0
package --out "$scratch/refused" --sign "$scratch/school.pem" "$scratch/a\"b.key" >/dev/null 2>&1 ||
  status=$?
check "a key path with a quote was not refused (status $status)" test "$status" -eq 2
check "a refused signing made packages" test -z "$(ls -A "$scratch/refused" 2>/dev/null)"

finish
