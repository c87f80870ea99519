#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows Installer package as Group Policy or a management tool deploys it, made by
# packaging/windows/make-package.sh from this tree's programs and tried under Wine in a prefix
# of the test's own:
#   - msiexec /i /qn puts down what the NSIS installer's pupils' install has (the program, the
#     examples, README.txt, LICENSE.txt, the file type's icon; the Start-menu shortcut; the .t4t
#     file type) with an entry in «Установка и удаление программ», and no t4t;
#   - msiexec /x /qn takes all of it away again;
#   - T4T=1 INSTALLDIR=C:\Школа\Viradava\ adds t4t.exe, its shortcut and its folder at the end of
#     the machine's PATH, where cmd finds `t4t`; msiexec /x takes the folder off PATH again and
#     leaves the rest of PATH as it was.
# CTest sets VIRADAVA_UCHENIK_EXE, VIRADAVA_T4T_EXE and VIRADAVA_EXAMPLES_DIR besides common.sh's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
: "${VIRADAVA_UCHENIK_EXE:?}" "${VIRADAVA_T4T_EXE:?}" "${VIRADAVA_EXAMPLES_DIR:?}"
need wine wineserver wixl msibuild msiinfo makensis convert x86_64-w64-mingw32-strip iconv python3

export SOURCE_DATE_EPOCH=1700000000
out="$scratch/out"
if ! "$VIRADAVA_SOURCE_DIR/packaging/windows/make-package.sh" --version "$VIRADAVA_VERSION" \
     --uchenik "$VIRADAVA_UCHENIK_EXE" --t4t "$VIRADAVA_T4T_EXE" \
     --examples "$VIRADAVA_EXAMPLES_DIR" --out "$out" >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log" >&2
  echo "FAIL: make-package.sh" >&2
  exit 1
fi
msi="$out/viradava-$VIRADAVA_VERSION-x64.msi"
check "make-package.sh made no $msi" test -f "$msi"
uchenik_exe="$scratch/viradava-uchenik.exe"
t4t_exe="$scratch/t4t.exe"
x86_64-w64-mingw32-strip -o "$uchenik_exe" "$VIRADAVA_UCHENIK_EXE"
x86_64-w64-mingw32-strip -o "$t4t_exe" "$VIRADAVA_T4T_EXE"
examples=()
for test in "$VIRADAVA_EXAMPLES_DIR"/*.t4t; do examples+=("$(basename "$test")"); done

cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all HOME="$scratch/home" LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
# msiexec /qn shows nothing: no display is needed.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

drive="$WINEPREFIX/drive_c"
cp "$msi" "$drive/viradava.msi"
classes='HKLM\Software\Classes'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# msiexec WHAT ARGS...: runs msiexec and waits for all it started; a failure when its status is
# not 0.
msiexec() {
  local what=$1 status=0
  shift
  wine msiexec "$@" >"$scratch/msiexec.log" 2>&1 || status=$?
  wineserver -w
  if [ "$status" -ne 0 ]; then
    fail "$what: exit status $status"
    cat "$scratch/msiexec.log" >&2
  fi
}

# reg_export KEY: the key's own values as reg export writes them, in UTF-8 (reg query turns
# every letter outside ASCII into a question mark); nothing when the key is missing.
reg_export() {
  rm -f "$drive/values.reg"
  if wine reg export "$1" 'C:\values.reg' /y >/dev/null 2>&1; then
    iconv -f UTF-16 -t UTF-8 "$drive/values.reg" | tr -d '\r' |
      awk '/^\[/ { sections++; next } sections == 1 && /^("|@)/'
  fi
}
has_value() {
  if ! reg_export "$2" | grep -qxF -- "$3"; then
    fail "$1: no $3 in $2"
    reg_export "$2" >&2
  fi
}
key_absent() { ! wine reg query "$1" >/dev/null 2>&1; }
reg_path() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
# reg_value KEY NAME: the text of one of the key's values (REG_SZ or REG_EXPAND_SZ, the name in
# any case) in UTF-8, as reg export writes it (reg query turns every letter outside ASCII into a
# question mark); nothing when the key or the value is missing.
reg_value() {
  rm -f "$drive/values.reg"
  wine reg export "$1" 'C:\values.reg' /y >/dev/null 2>&1 || return 0
  python3 - "$drive/values.reg" "$2" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-16").read().replace("\r", "")
# A hex value goes on over lines that end with "\".
text = re.sub(r"\\\n +", "", text)
sections = 0
for line in text.split("\n"):
    if line.startswith("["):
        sections += 1
        if sections > 1:
            break
        continue
    m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
    if sections != 1 or not m or m.group(1).lower() != sys.argv[2].lower():
        continue
    value = m.group(2)
    if value.startswith('"'):
        print(re.sub(r"\\(.)", r"\1", value[1:-1]))
    elif value.startswith("hex(2):"):
        data = bytes(int(b, 16) for b in value[7:].split(",") if b)
        print(data.decode("utf-16-le").rstrip("\0"))
    break
PY
}
# The machine's PATH as the registry keeps it.
machine_path() { reg_value "$environment" PATH; }
# The shortcut of that name in a Start menu: the machine's, or the installing user's, where
# Wine's Windows Installer puts the shortcuts of every install.
shortcut() {
  find "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" \
    "$drive/users" -name "$1.lnk" 2>/dev/null | head -1
}
# lnk_has SHORTCUT TEXT: the shortcut holds TEXT among its strings, UTF-16 at either byte
# alignment or single bytes (Wine's shortcuts keep the whole path in the system's ANSI code page
# only, and the folders' names in UTF-16).
lnk_has() {
  [ -n "$1" ] && [ -f "$1" ] || return 1
  cat "$1" >"$scratch/lnk.txt"
  { iconv -f UTF-16LE -t UTF-8 -c <"$1" || true; } >>"$scratch/lnk.txt" 2>/dev/null
  { tail -c +2 "$1" | iconv -f UTF-16LE -t UTF-8 -c || true; } >>"$scratch/lnk.txt" 2>/dev/null
  grep -aqF -- "$2" "$scratch/lnk.txt"
}
# The entry in «Установка и удаление программ» whose DisplayName is the program's.
uninstall_entry() {
  local key
  for key in $(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null |
               tr -d '\r' | grep -o '{[0-9A-F-]*}$'); do
    if reg_export "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$key" |
       grep -qxF '"DisplayName"="Ученик - Viradava"'; then
      echo "$key"
    fi
  done
}

# check_install FOLDER WINFOLDER TEACHER: what msiexec /i put down, with t4t when TEACHER is 1.
check_install() {
  local dir=$1 win=$2 teacher=$3 file w
  check "viradava-uchenik.exe is not installed in $win" cmp -s "$uchenik_exe" "$dir/viradava-uchenik.exe"
  for file in README.txt LICENSE.txt viradava-test.ico; do
    check "$file is not installed in $win" test -f "$dir/$file"
  done
  for test in "${examples[@]}"; do
    check "$test is not installed in $win\\examples" \
      cmp -s "$VIRADAVA_EXAMPLES_DIR/$test" "$dir/examples/$test"
  done
  # Nothing but what the NSIS installer puts down (its uninstall.exe is msiexec's here).
  {
    printf '%s\n' LICENSE.txt README.txt viradava-test.ico viradava-uchenik.exe
    printf 'examples/%s\n' "${examples[@]}"
    if [ "$teacher" = 1 ]; then echo t4t.exe; fi
  } | LC_ALL=C sort >"$scratch/files.expected"
  (cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/files.installed"
  same_lines "the files in $win" "$scratch/files.expected" "$scratch/files.installed"
  check "no Start-menu shortcut «Ученик - Viradava» to $win\\viradava-uchenik.exe" \
    lnk_has "$(shortcut 'Ученик - Viradava')" "\\Viradava\\viradava-uchenik.exe"

  w=$(reg_path "$win")
  has_value "the file type" "$classes\\.t4t" '@="Viradava.Test"'
  has_value "the file type" "$classes\\.t4t\\OpenWithProgids" '"Viradava.Test"=""'
  has_value "the file type's name" "$classes\\Viradava.Test" '@="Тест Viradava"'
  has_value "the file type's icon" "$classes\\Viradava.Test\\DefaultIcon" "@=\"$w\\\\viradava-test.ico\""
  has_value "the open command" "$classes\\Viradava.Test\\shell\\open\\command" \
    "@=\"\\\"$w\\\\viradava-uchenik.exe\\\" \\\"%1\\\"\""
  check "no entry «Ученик - Viradava» in «Установка и удаление программ»" \
    test -n "$(uninstall_entry)"

  if [ "$teacher" = 1 ]; then
    check "no t4t shortcut with T4T=1" \
      lnk_has "$(shortcut 't4t - справка')" "\\Viradava\\t4t.exe\" --help\""
    check "PATH does not end with $win\\: $(machine_path)" \
      bash -c '[[ "$1" == *";$2\\" ]]' _ "$(machine_path)" "$win"
  else
    check "the pupils' install has t4t's shortcut" test -z "$(shortcut 't4t - справка')"
    check "the pupils' install put $win on PATH" \
      bash -c '[[ "$1" != *"$2"* ]]' _ "$(machine_path)" "$win"
  fi
}

check_removed() {
  local dir=$1 win=$2
  check "$win is left after msiexec /x" test ! -e "$dir"
  check "the shortcut is left after msiexec /x" test -z "$(shortcut 'Ученик - Viradava')"
  check "the t4t shortcut is left after msiexec /x" test -z "$(shortcut 't4t - справка')"
  check "the file type is left after msiexec /x" key_absent "$classes\\.t4t"
  check "the ProgID is left after msiexec /x" key_absent "$classes\\Viradava.Test"
  check "the uninstall entry is left after msiexec /x" test -z "$(uninstall_entry)"
  check "$win is left on PATH: $(machine_path)" \
    bash -c '[[ "$1" != *"$2"* ]]' _ "$(machine_path)" "$win"
}

path_before=$(machine_path)

# --- A pupil's machine ----------------------------------------------------------------------
msiexec "msiexec /i /qn" /i 'C:\viradava.msi' /qn
check_install "$drive/Program Files/Viradava" 'C:\Program Files\Viradava' 0
msiexec "msiexec /x /qn" /x 'C:\viradava.msi' /qn
check_removed "$drive/Program Files/Viradava" 'C:\Program Files\Viradava'

# --- The teacher's machine, in a folder of the school's -------------------------------------
win='C:\Школа\Viradava'
msiexec "msiexec /i /qn T4T=1 INSTALLDIR=$win\\" /i 'C:\viradava.msi' /qn T4T=1 "INSTALLDIR=$win\\"
check_install "$drive/Школа/Viradava" "$win" 1
check "t4t.exe is not the built one" cmp -s "$t4t_exe" "$drive/Школа/Viradava/t4t.exe"
# A console started now finds t4t by its name alone.
wine cmd /c 't4t --help' >"$scratch/help.txt" 2>&1 || true
check "cmd did not find t4t on PATH" grep -q 't4t' "$scratch/help.txt"
msiexec "msiexec /x /qn of the teacher's install" /x 'C:\viradava.msi' /qn
check_removed "$drive/Школа/Viradava" "$win"
# Windows Installer may leave the separator it put before the folder; nothing else changes.
check "PATH is not as it was before: $(machine_path)" \
  test "$(machine_path | sed 's/;*$//')" = "$(printf '%s' "$path_before" | sed 's/;*$//')"

finish
