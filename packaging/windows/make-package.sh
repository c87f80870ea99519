#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the two Windows packages from the cross-built programs:
#   OUT/viradava-VERSION-windows-x64.zip  a folder viradava-VERSION-windows-x64\ with both
#                                         programs, the examples, LICENSE.txt, README.txt and
#                                         the Group Policy templates (policy\);
#   OUT/viradava-VERSION-setup.exe        the installer, made by makensis from viradava.nsi;
#   OUT/viradava-VERSION-x64.msi          the same for Windows Installer (Group Policy's
#                                         software installation), made by make-msi.sh.
# Usage: make-package.sh --version V --uchenik EXE --t4t EXE --examples DIR --out DIR
#                        [--sign CERT KEY]
# With --sign every program (in the zip and the installers), the installer, its uninstaller and
# the MSI get an Authenticode signature made with the school's certificate (sign.sh).
# The texts get Windows' line ends and a byte-order mark, so that Notepad of every Windows 10
# shows them right. The zip's files and the programs' headers carry one time, SOURCE_DATE_EPOCH
# (2000-01-01 unless set), not the time of the packaging. Byte for byte the zip and the installer
# still differ from run to run: they keep other times of the staged files too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

version= uchenik= t4t= examples= out= cert= key=
while [ $# -gt 0 ]; do
  case $1 in
    --sign)
      if [ $# -lt 3 ]; then
        echo "make-package.sh: --sign needs the certificate and the key" >&2
        exit 2
      fi
      cert=$2 key=$3
      shift
      ;;
    --version) version=$2 ;;
    --uchenik) uchenik=$2 ;;
    --t4t) t4t=$2 ;;
    --examples) examples=$2 ;;
    --out) out=$2 ;;
    *) echo "make-package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for value in version uchenik t4t examples out; do
  if [ -z "${!value}" ]; then
    echo "make-package.sh: --$value is missing" >&2
    exit 2
  fi
done
for tool in makensis convert cmake x86_64-w64-mingw32-strip wixl msibuild; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-package.sh: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
for file in "$uchenik" "$t4t" ${cert:+"$cert" "$key"}; do
  [ -f "$file" ] || { echo "make-package.sh: no $file" >&2; exit 1; }
done
if [ -n "$cert" ]; then
  if ! command -v osslsigncode >/dev/null; then
    echo "make-package.sh: osslsigncode is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  cert=$(cd "$(dirname "$cert")" && pwd)/$(basename "$cert")
  key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
  # makensis runs the signing as one command line of the shell: a quote in a path would end it.
  case "$cert$key$here" in
    *'"'* | *'$'* | *'`'* | *'\'*)
      echo "make-package.sh: the paths of the certificate, the key and packaging/windows may hold no \", \$, \` or \\" >&2
      exit 2
      ;;
  esac
fi
# sign_file FILE: FILE signed in place when --sign was given.
sign_file() {
  [ -z "$cert" ] || "$here/sign.sh" "$cert" "$key" "$1"
}
shopt -s nullglob
tests=("$examples"/*.t4t)
shopt -u nullglob
if [ ${#tests[@]} -eq 0 ]; then
  echo "make-package.sh: no example tests in $examples" >&2
  exit 1
fi

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-946684800}
mkdir -p "$out"
out=$(cd "$out" && pwd)
name=viradava-$version-windows-x64
work=$(mktemp -d "$out/.stage.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/$name
mkdir -p "$stage/examples"

# windows_text SOURCE DEST: CRLF line ends and a UTF-8 byte-order mark, the version filled in.
windows_text() {
  { printf '\357\273\277'; sed -e "s/\${VERSION}/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1"; } >"$2"
}
# The programs without their debugging sections, which would make them several times larger;
# strip writes SOURCE_DATE_EPOCH into their headers as the time they were made.
x86_64-w64-mingw32-strip -o "$stage/viradava-uchenik.exe" "$uchenik"
x86_64-w64-mingw32-strip -o "$stage/t4t.exe" "$t4t"
sign_file "$stage/viradava-uchenik.exe"
sign_file "$stage/t4t.exe"
cp "${tests[@]}" "$stage/examples/"
# The Group Policy templates, for the administrator who unpacks the zip.
mkdir -p "$stage/policy/ru-RU" "$stage/policy/en-US"
cp "$here/policy/viradava.admx" "$stage/policy/"
cp "$here/policy/ru-RU/viradava.adml" "$stage/policy/ru-RU/"
cp "$here/policy/en-US/viradava.adml" "$stage/policy/en-US/"
windows_text "$here/README.txt" "$stage/README.txt"
windows_text "$root/LICENSE" "$stage/LICENSE.txt"

# The zip holds what a teacher unpacks and runs as it is; the icons are the installer's only.
(cd "$work" && find "$name" -type f | LC_ALL=C sort >files &&
  TZ=UTC cmake -E tar cf "$out/$name.zip" --format=zip --mtime="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')" --files-from=files)

# The installer's own files beside the staged ones: the icons, the File and Delete lines of the
# examples (the uninstaller removes exactly what was installed).
convert "$root"/resources/viradava-{16,32,48,128}.png "$stage/viradava.ico"
convert "$root"/resources/application-x-viradava-test-{16,32,48,128}.png "$stage/viradava-test.ico"
: >"$stage/examples-install.nsh"
: >"$stage/examples-uninstall.nsh"
for test in "${tests[@]}"; do
  base=$(basename "$test")
  echo "File \"\${STAGE}\\examples\\$base\"" >>"$stage/examples-install.nsh"
  echo "Delete \"\$INSTDIR\\examples\\$base\"" >>"$stage/examples-uninstall.nsh"
done
# Signed, makensis signs the uninstaller before it goes into the installer, and the installer.
signing=()
[ -z "$cert" ] || signing=(-DSIGN="\"$here/sign.sh\" \"$cert\" \"$key\"")
if ! makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" "${signing[@]}" \
     -DOUTFILE="$out/viradava-$version-setup.exe" "$here/viradava.nsi" >"$work/makensis.log" 2>&1; then
  cat "$work/makensis.log" >&2
  echo "make-package.sh: makensis failed" >&2
  exit 1
fi
"$here/make-msi.sh" --version "$version" --stage "$stage" --out "$out/viradava-$version-x64.msi"
sign_file "$out/viradava-$version-x64.msi"
echo "$out/$name.zip"
echo "$out/viradava-$version-setup.exe"
echo "$out/viradava-$version-x64.msi"
