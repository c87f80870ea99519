#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages as a classroom gets them, made by packaging/windows/make-package.sh from
# this tree's programs and examples and tried under Wine in a prefix of the test's own:
#   - the zip holds both programs, the examples, README.txt and LICENSE.txt, byte for byte;
#   - setup.exe /S puts down the pupils' install: the files, the Start-menu shortcut, the .t4t
#     file type and the entry in «Установка и удаление программ»; a double-click on an example
#     (start, through the file type) shows the test with its working copy made, and the program
#     told to close wipes the copy and goes;
#   - uninstall.exe /S takes all of it away again;
#   - setup.exe /S /T4T /D=FOLDER makes a teacher's install in a Cyrillic folder where t4t.exe
#     checks the installed example and reads the school's key from %ProgramData%; a silent
#     install over it without /T4T takes t4t away again; the uninstaller leaves the folder when
#     something else of the school's is in it, and the school's setting.
# CTest sets VIRADAVA_UCHENIK_EXE, VIRADAVA_T4T_EXE and VIRADAVA_EXAMPLES_DIR besides common.sh's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
: "${VIRADAVA_UCHENIK_EXE:?}" "${VIRADAVA_T4T_EXE:?}" "${VIRADAVA_EXAMPLES_DIR:?}"
need wine wineserver makensis convert x86_64-w64-mingw32-strip Xvfb xdotool iconv file

# The time make-package.sh writes into the zip and the programs' headers.
export SOURCE_DATE_EPOCH=1700000000
out="$scratch/out"
if ! "$VIRADAVA_SOURCE_DIR/packaging/windows/make-package.sh" --version "$VIRADAVA_VERSION" \
     --uchenik "$VIRADAVA_UCHENIK_EXE" --t4t "$VIRADAVA_T4T_EXE" \
     --examples "$VIRADAVA_EXAMPLES_DIR" --out "$out" >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log" >&2
  echo "FAIL: make-package.sh" >&2
  exit 1
fi
name="viradava-$VIRADAVA_VERSION-windows-x64"
zip="$out/$name.zip"
setup="$out/viradava-$VIRADAVA_VERSION-setup.exe"
# The programs as the packages carry them, stripped.
uchenik_exe="$scratch/viradava-uchenik.exe"
t4t_exe="$scratch/t4t.exe"
x86_64-w64-mingw32-strip -o "$uchenik_exe" "$VIRADAVA_UCHENIK_EXE"
x86_64-w64-mingw32-strip -o "$t4t_exe" "$VIRADAVA_T4T_EXE"
examples=()
for test in "$VIRADAVA_EXAMPLES_DIR"/*.t4t; do examples+=("$(basename "$test")"); done

# --- The zip --------------------------------------------------------------------------------
{
  printf '%s\n' "$name/LICENSE.txt" "$name/README.txt" "$name/t4t.exe" "$name/viradava-uchenik.exe"
  printf "$name/examples/%s\n" "${examples[@]}"
  printf "$name/policy/%s\n" viradava.admx ru-RU/viradava.adml en-US/viradava.adml
} | LC_ALL=C sort >"$scratch/zip.expected"
cmake -E tar tf "$zip" | sed '/\/$/d' | LC_ALL=C sort >"$scratch/zip.listed"
same_lines "the zip's files" "$scratch/zip.expected" "$scratch/zip.listed"
mkdir "$scratch/unzipped"
(cd "$scratch/unzipped" && cmake -E tar xf "$zip")
unzipped="$scratch/unzipped/$name"
check "the zip's viradava-uchenik.exe is not the built one" \
  cmp -s "$uchenik_exe" "$unzipped/viradava-uchenik.exe"
check "the zip's t4t.exe is not the built one" cmp -s "$t4t_exe" "$unzipped/t4t.exe"
for template in viradava.admx ru-RU/viradava.adml en-US/viradava.adml; do
  check "the zip's policy\\$template is not packaging/windows/policy's" \
    cmp -s "$VIRADAVA_SOURCE_DIR/packaging/windows/policy/$template" "$unzipped/policy/$template"
done
for test in "${examples[@]}"; do
  check "the zip's $test is not the built one" \
    cmp -s "$VIRADAVA_EXAMPLES_DIR/$test" "$unzipped/examples/$test"
done
# Notepad's form of a text: a byte-order mark and CRLF on every line.
for text in README.txt LICENSE.txt; do
  check "$text does not begin with a UTF-8 byte-order mark" \
    test "$(head -c 3 "$unzipped/$text" | od -An -tx1 | tr -d ' ')" = efbbbf
  check "$text has a line without CR" test "$(grep -c -v $'\r$' "$unzipped/$text")" -eq 0
done
check "README.txt does not name version $VIRADAVA_VERSION" \
  grep -q "Ученик - Viradava $VIRADAVA_VERSION" "$unzipped/README.txt"
check "the installer is no 64-bit Windows program" \
  bash -c 'file -b "$1" | grep -q "PE32+ executable (GUI) x86-64"' _ "$setup"

# --- Wine, a private prefix and X server ----------------------------------------------------
xvfb_pid=
cleanup() {
  # Under set -e a failing last command would end the trap before the scratch folder goes.
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# The X server takes a free display number itself and tells it once it listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "FAIL: Xvfb did not start" >&2
  exit 1
fi
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all HOME="$scratch/home"
# Wine turns names between Windows' UTF-16 and the bytes of Linux in the locale's encoding: UTF-8
# in any run (C.UTF-8 is on every Debian machine), or C:\Школа and the shortcuts' names would not
# reach the disk as they are.
export LC_ALL=C.UTF-8
export DISPLAY=":$(head -1 "$scratch/display")"
# No Mono or Gecko to ask for, and no menu entries or file types of the test's own user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

drive="$WINEPREFIX/drive_c"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
classes='HKLM\Software\Classes'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Viradava'

# run_silent WHAT PROGRAM ARGS...: runs a Windows program and waits for every process it left.
run_silent() {
  local what=$1 status=0
  shift
  wine "$@" >"$scratch/run.log" 2>&1 || status=$?
  wineserver -w
  rm -rf "$scratch/registry"
  if [ "$status" -ne 0 ]; then
    fail "$what: exit status $status"
    cat "$scratch/run.log" >&2
  fi
}

# reg_values KEY: the key's own values as reg export writes them, in UTF-8 (reg query turns every
# letter outside ASCII into a question mark); nothing when the key is missing. Each key is read
# once after each install or uninstall, since every start of reg takes Wine a while.
reg_values() {
  local cached
  cached="$scratch/registry/$(printf '%s' "$1" | md5sum | cut -c1-32)"
  if [ ! -f "$cached" ]; then
    mkdir -p "$scratch/registry"
    rm -f "$drive/values.reg"
    if wine reg export "$1" 'C:\values.reg' /y >/dev/null 2>&1; then
      # The first section is the key itself; its subkeys follow in sections of their own.
      iconv -f UTF-16 -t UTF-8 "$drive/values.reg" | tr -d '\r' |
        awk '/^\[/ { sections++; next } sections == 1 && /^("|@)/' >"$cached"
    else
      : >"$cached"
    fi
  fi
  cat "$cached"
}

# has_value DESCRIPTION KEY LINE: a failure when the key lacks the value (a line of reg export).
has_value() {
  if ! reg_values "$2" | grep -qxF -- "$3"; then
    fail "$1: no $3 in $2"
    reg_values "$2" >&2
  fi
}

# lnk_has SHORTCUT TEXT: the shortcut holds TEXT among its UTF-16 strings (the target's path,
# the arguments), at either byte alignment.
lnk_has() {
  [ -f "$1" ] || return 1
  # iconv -c drops what is no UTF-16 and then says so in its status.
  { iconv -f UTF-16LE -t UTF-8 -c <"$1" || true; } >"$scratch/lnk.txt" 2>/dev/null
  { tail -c +2 "$1" | iconv -f UTF-16LE -t UTF-8 -c || true; } >>"$scratch/lnk.txt" 2>/dev/null
  grep -aqF -- "$2" "$scratch/lnk.txt"
}

key_exists() { wine reg query "$1" >/dev/null 2>&1; }
key_absent() { ! key_exists "$1"; }

# reg_path WINFOLDER: a Windows path as reg export writes it, with \ doubled.
reg_path() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }

# check_pupil_install FOLDER WINFOLDER: the pupils' install is complete in FOLDER (WINFOLDER as
# Windows names it), without the teacher's tool.
check_pupil_install() {
  local dir=$1 win=$2 file
  check "viradava-uchenik.exe is not installed in $win" cmp -s "$uchenik_exe" "$dir/viradava-uchenik.exe"
  for file in uninstall.exe README.txt LICENSE.txt viradava-test.ico; do
    check "$file is not installed in $win" test -f "$dir/$file"
  done
  for test in "${examples[@]}"; do
    check "$test is not installed in $win\\examples" \
      cmp -s "$VIRADAVA_EXAMPLES_DIR/$test" "$dir/examples/$test"
  done
  check "the pupils' install has t4t.exe" test ! -e "$dir/t4t.exe"
  check "the pupils' install has the t4t shortcut" test ! -e "$menu/t4t - справка.lnk"
  check "no Start-menu shortcut «Ученик - Viradava» to $win\\viradava-uchenik.exe" \
    lnk_has "$menu/Ученик - Viradava.lnk" "$win\\viradava-uchenik.exe"

  local w
  w=$(reg_path "$win")
  has_value "the file type" "$classes\\.t4t" '@="Viradava.Test"'
  has_value "the file type" "$classes\\.t4t\\OpenWithProgids" '"Viradava.Test"=""'
  has_value "the file type's name" "$classes\\Viradava.Test" '@="Тест Viradava"'
  has_value "the file type's icon" "$classes\\Viradava.Test\\DefaultIcon" "@=\"$w\\\\viradava-test.ico\""
  has_value "the open command" "$classes\\Viradava.Test\\shell\\open\\command" \
    "@=\"\\\"$w\\\\viradava-uchenik.exe\\\" \\\"%1\\\"\""
  check "HKCR does not show the file type" key_exists 'HKCR\.t4t'

  has_value "the uninstall entry" "$uninstall_key" '"DisplayName"="Ученик - Viradava"'
  has_value "the uninstall entry" "$uninstall_key" "\"DisplayVersion\"=\"$VIRADAVA_VERSION\""
  has_value "the uninstall entry" "$uninstall_key" '"Publisher"="Viradava"'
  has_value "the uninstall entry" "$uninstall_key" "\"InstallLocation\"=\"$w\""
  has_value "the uninstall entry" "$uninstall_key" \
    "\"UninstallString\"=\"\\\"$w\\\\uninstall.exe\\\"\""
  has_value "the uninstall entry" "$uninstall_key" \
    "\"QuietUninstallString\"=\"\\\"$w\\\\uninstall.exe\\\" /S\""
  # The size in KiB of what is installed: at least the program and the examples.
  local size expected
  size=$(reg_values "$uninstall_key" | sed -n 's/^"EstimatedSize"=dword:\([0-9a-f]*\)$/\1/p')
  expected=$(($(cat "$dir/viradava-uchenik.exe" "$dir"/examples/* | wc -c) / 1024))
  check "EstimatedSize ${size:-missing} is not the installed size (over $expected KiB)" \
    test -n "$size" -a "$((16#${size:-0}))" -ge "$expected"
}

# check_removed FOLDER WINFOLDER: nothing of the program is left.
check_removed() {
  local dir=$1 win=$2
  check "$win is left after the uninstall" test ! -e "$dir"
  check "the shortcut is left after the uninstall" test ! -e "$menu/Ученик - Viradava.lnk"
  check "the t4t shortcut is left after the uninstall" test ! -e "$menu/t4t - справка.lnk"
  check "the file type is left after the uninstall" key_absent "$classes\\.t4t"
  check "the ProgID is left after the uninstall" key_absent "$classes\\Viradava.Test"
  check "the uninstall entry is left after the uninstall" key_absent "$uninstall_key"
}

# --- A pupil's machine: setup.exe /S --------------------------------------------------------
dir="$drive/Program Files/Viradava"
win='C:\Program Files\Viradava'
run_silent "setup.exe /S" "$setup" /S
check_pupil_install "$dir" "$win"

# A double-click on the example, as Explorer does it: start opens it through the file type's open
# command. The program's window comes up (the start and the testing window have one caption) and
# the working copy of the test is made, which only the test's path reaching the program makes;
# asked to close, the program wipes the copy and goes.
wine start "$win\\examples\\${examples[0]}" >"$scratch/program.log" 2>&1 || true
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Viradava - Ученик$' 2>/dev/null |
  head -1 || true)
check "a double-click on ${examples[0]} brought no window of the program" test -n "$window"
working_copy() { find "$drive/users" -path '*/AppData/Local/Viradava/ZIDuduZare.tmp' | head -1; }
for _ in $(seq 100); do
  [ -n "$(working_copy)" ] && break
  sleep 0.1
done
check "the installed program made no working copy of the example" test -n "$(working_copy)"
wine taskkill /im viradava-uchenik.exe >/dev/null 2>&1 || true
if ! timeout 20 wineserver -w; then
  fail "the installed program did not end when asked to close"
  wineserver -k
fi
check "the installed program left its working copy" test -z "$(working_copy)"

run_silent "uninstall.exe /S" "$win\\uninstall.exe" /S
check_removed "$dir" "$win"

# --- A teacher's machine in a folder of the school's own, then a pupil's over it ------------
dir="$drive/Школа/Viradava"
win='C:\Школа\Viradava'
run_silent "setup.exe /S /T4T /D=$win" "$setup" /S /T4T "/D=$win"
check "t4t.exe is not installed with /T4T" cmp -s "$t4t_exe" "$dir/t4t.exe"
check "no t4t shortcut with /T4T" lnk_has "$menu/t4t - справка.lnk" "\"\"$win\\t4t.exe\" --help\""
help_status=0
wine "$win\\t4t.exe" --help >"$scratch/help.txt" 2>&1 || help_status=$?
check "t4t.exe --help: exit status $help_status" test "$help_status" -eq 0
check "t4t.exe --help printed no usage" grep -q t4t "$scratch/help.txt"
# t4t_check: the status of the installed t4t checking the installed example.
t4t_check() {
  local status=0
  wine "$win\\t4t.exe" check "$win\\examples\\${examples[0]}" >"$scratch/check.txt" 2>&1 || status=$?
  echo "$status"
}
check "the installed t4t.exe finds problems in the installed ${examples[0]}" test "$(t4t_check)" -eq 0
# The school's key where README.txt puts it: the installed t4t reads it, and the examples, made
# with the built-in key, are no tests under it.
mkdir -p "$drive/ProgramData/viradava"
printf '[Key]\r\nMultiplier=1\r\nIncrement=2\r\nStartKey=3\r\n' >"$drive/ProgramData/viradava/viradava.conf"
check "t4t.exe does not read the school's key in %ProgramData%\\viradava\\viradava.conf" \
  test "$(t4t_check)" -ne 0

# An update without /T4T goes to the same folder and leaves a pupil's install there.
run_silent "setup.exe /S over a teacher's install" "$setup" /S
check_pupil_install "$dir" "$win"

# What else is in the folder stays, and with it the folder; the school's setting stays too.
echo school >"$dir/school.txt"
run_silent "uninstall.exe /S from $win" "$win\\uninstall.exe" /S
check "the uninstaller removed a file of the school's" test -f "$dir/school.txt"
check "the uninstaller left more than the school's file in $win" \
  test "$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./school.txt "
check "the uninstaller removed the school's setting" test -f "$drive/ProgramData/viradava/viradava.conf"
rm -f "$dir/school.txt"
rmdir "$dir" 2>/dev/null || true
check_removed "$dir" "$win"

finish
