#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The NSIS installer's install for the user alone and t4t's folder on PATH, under Wine in a
# prefix of the test's own:
#   - setup.exe /S /CurrentUser puts the program into %LOCALAPPDATA%\Programs\Viradava with the
#     file type, the entry in «Установка и удаление программ» and the shortcut in the user's own
#     HKCU and Start menu, and nothing into HKLM or Program Files (which need an administrator);
#   - /T4T adds t4t and puts its folder once at the end of the user's PATH, where a console finds
#     `t4t`, keeping what PATH held; its uninstaller takes everything away, PATH back as it was;
#   - the install for every user with /T4T puts the folder at the end of the machine's PATH, an
#     update without /T4T takes it off again;
#   - a PATH too long for the installer to hold whole is left as it is, not cut.
# CTest sets VIRADAVA_UCHENIK_EXE, VIRADAVA_T4T_EXE and VIRADAVA_EXAMPLES_DIR besides common.sh's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
: "${VIRADAVA_UCHENIK_EXE:?}" "${VIRADAVA_T4T_EXE:?}" "${VIRADAVA_EXAMPLES_DIR:?}"
need wine wineserver makensis wixl msibuild convert x86_64-w64-mingw32-strip iconv python3

export SOURCE_DATE_EPOCH=1700000000
out="$scratch/out"
if ! "$VIRADAVA_SOURCE_DIR/packaging/windows/make-package.sh" --version "$VIRADAVA_VERSION" \
     --uchenik "$VIRADAVA_UCHENIK_EXE" --t4t "$VIRADAVA_T4T_EXE" \
     --examples "$VIRADAVA_EXAMPLES_DIR" --out "$out" >"$scratch/make.log" 2>&1; then
  cat "$scratch/make.log" >&2
  echo "FAIL: make-package.sh" >&2
  exit 1
fi
setup="$out/viradava-$VIRADAVA_VERSION-setup.exe"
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
# Silent installs show nothing: no display is needed.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

drive="$WINEPREFIX/drive_c"
user_environment='HKCU\Environment'
machine_environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
user_uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Viradava'

# run_silent WHAT PROGRAM ARGS...: runs a Windows program and waits for every process it left.
run_silent() {
  local what=$1 status=0
  shift
  wine "$@" >"$scratch/run.log" 2>&1 || status=$?
  wineserver -w
  if [ "$status" -ne 0 ]; then
    fail "$what: exit status $status"
    cat "$scratch/run.log" >&2
  fi
}
# reg_export KEY: the key's own values as reg export writes them, in UTF-8.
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
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
key_absent() { ! key_exists "$1"; }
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
# path_of KEY: the Path value of an environment key ("" when there is none).
path_of() { reg_value "$1" Path; }
set_user_path() {
  wine reg add "$user_environment" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
}

local_app_data=$(find "$drive/users" -maxdepth 3 -path '*/AppData/Local' | head -1)
check "no %LOCALAPPDATA% in the prefix" test -n "$local_app_data"
user_menu="$(dirname "$local_app_data")/Roaming/Microsoft/Windows/Start Menu/Programs"
dir="$local_app_data/Programs/Viradava"
user_name=$(basename "$(dirname "$(dirname "$local_app_data")")")
win="C:\\users\\$user_name\\AppData\\Local\\Programs\\Viradava"
machine_path_before=$(path_of "$machine_environment")
user_path='C:\Tools;D:\bin'
set_user_path "$user_path"

# check_user_install TEACHER: the user's own install, with t4t when TEACHER is 1.
check_user_install() {
  local teacher=$1 file w
  check "viradava-uchenik.exe is not installed in $win" cmp -s "$uchenik_exe" "$dir/viradava-uchenik.exe"
  for file in uninstall.exe README.txt LICENSE.txt viradava-test.ico; do
    check "$file is not installed in $win" test -f "$dir/$file"
  done
  for test in "${examples[@]}"; do
    check "$test is not installed in $win\\examples" \
      cmp -s "$VIRADAVA_EXAMPLES_DIR/$test" "$dir/examples/$test"
  done
  check "the user's install went into Program Files" test ! -e "$drive/Program Files/Viradava"
  check "no shortcut «Ученик - Viradava» in the user's Start menu" \
    test -f "$user_menu/Ученик - Viradava.lnk"
  check "a shortcut in the machine's Start menu" \
    test ! -e "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Ученик - Viradava.lnk"
  w=$(reg_path "$win")
  has_value "the user's file type" 'HKCU\Software\Classes\.t4t' '@="Viradava.Test"'
  has_value "the user's file type's name" 'HKCU\Software\Classes\Viradava.Test' '@="Тест Viradava"'
  has_value "the user's open command" 'HKCU\Software\Classes\Viradava.Test\shell\open\command' \
    "@=\"\\\"$w\\\\viradava-uchenik.exe\\\" \\\"%1\\\"\""
  has_value "the user's entry" "$user_uninstall" '"DisplayName"="Ученик - Viradava"'
  has_value "the user's entry" "$user_uninstall" "\"InstallLocation\"=\"$w\""
  check "the user's install wrote the machine's file type" key_absent 'HKLM\Software\Classes\.t4t'
  check "the user's install wrote the machine's entry" \
    key_absent 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Viradava'
  check "the user's install changed the machine's PATH" \
    test "$(path_of "$machine_environment")" = "$machine_path_before"
  if [ "$teacher" = 1 ]; then
    check "t4t.exe is not installed with /T4T" cmp -s "$t4t_exe" "$dir/t4t.exe"
    check "no t4t shortcut in the user's Start menu" test -f "$user_menu/t4t - справка.lnk"
    check "the user's PATH is not «$user_path;$win»: $(path_of "$user_environment")" \
      test "$(path_of "$user_environment")" = "$user_path;$win"
  else
    check "the pupil's install has t4t.exe" test ! -e "$dir/t4t.exe"
    check "the pupil's install changed the user's PATH: $(path_of "$user_environment")" \
      test "$(path_of "$user_environment")" = "$user_path"
  fi
}

# --- The user's own install, a pupil's and then a teacher's ---------------------------------
run_silent "setup.exe /S /CurrentUser" "$setup" /S /CurrentUser
check_user_install 0
run_silent "setup.exe /S /CurrentUser /T4T" "$setup" /S /CurrentUser /T4T
check_user_install 1
# Once, however often it is installed.
run_silent "setup.exe /S /CurrentUser /T4T again" "$setup" /S /CurrentUser /T4T
check_user_install 1
# A console started now finds t4t by its name alone.
wine cmd /c 't4t --help' >"$scratch/help.txt" 2>&1 || true
check "cmd did not find t4t on the user's PATH" grep -q 't4t' "$scratch/help.txt"

run_silent "the user's uninstall.exe /S" "$win\\uninstall.exe" /S
check "$win is left after the uninstall" test ! -e "$dir"
check "the user's shortcut is left" test ! -e "$user_menu/Ученик - Viradava.lnk"
check "the user's t4t shortcut is left" test ! -e "$user_menu/t4t - справка.lnk"
check "the user's file type is left" key_absent 'HKCU\Software\Classes\.t4t'
check "the user's ProgID is left" key_absent 'HKCU\Software\Classes\Viradava.Test'
check "the user's entry is left" key_absent "$user_uninstall"
check "the user's PATH is not as it was: $(path_of "$user_environment")" \
  test "$(path_of "$user_environment")" = "$user_path"

# --- Every user's install: the machine's PATH -----------------------------------------------
machine_win='C:\Program Files\Viradava'
run_silent "setup.exe /S /T4T" "$setup" /S /T4T
check "the machine's PATH does not end with $machine_win: $(path_of "$machine_environment")" \
  test "$(path_of "$machine_environment")" = "$machine_path_before;$machine_win"
check "every user's install changed the user's PATH" test "$(path_of "$user_environment")" = "$user_path"
run_silent "setup.exe /S over the teacher's install" "$setup" /S
check "an update without /T4T left t4t on the machine's PATH: $(path_of "$machine_environment")" \
  test "$(path_of "$machine_environment")" = "$machine_path_before"
run_silent "setup.exe /S /T4T once more" "$setup" /S /T4T
run_silent "uninstall.exe /S" "$machine_win\\uninstall.exe" /S
check "the uninstall left t4t on the machine's PATH: $(path_of "$machine_environment")" \
  test "$(path_of "$machine_environment")" = "$machine_path_before"

# --- A PATH longer than the installer holds: left whole -------------------------------------
long_path=$(printf 'C:\\Tools\\%04d;' $(seq 1 110))D:\\last
set_user_path "$long_path"
run_silent "setup.exe /S /CurrentUser /T4T with a long PATH" "$setup" /S /CurrentUser /T4T
check "t4t.exe is not installed beside a long PATH" test -f "$dir/t4t.exe"
check "a PATH of ${#long_path} characters was changed" \
  test "$(path_of "$user_environment")" = "$long_path"
run_silent "the user's uninstall.exe /S with a long PATH" "$win\\uninstall.exe" /S
check "the uninstall changed a PATH of ${#long_path} characters" \
  test "$(path_of "$user_environment")" = "$long_path"

finish
