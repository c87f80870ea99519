#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The school's settings by Group Policy, under Wine in a prefix of the test's own (the policy is
# the machine's, which the other tests' shared prefix must not get): what `reg add` puts into
# HKLM\Software\Policies\Viradava, as the templates of packaging/windows describe it, is the key
# and the journal in force before %ProgramData%'s and %APPDATA%'s setting files, section by
# section; HKCU's Policies key and the pupil's own setting change nothing of it; a broken policy
# is an error, never passed over; t4t.exe takes the policy's key as the probe does.
# CTest sets VIRADAVA_T4T_EXE, VIRADAVA_PROBE_EXE and VIRADAVA_EXAMPLES_DIR besides common.sh's.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
: "${VIRADAVA_T4T_EXE:?}" "${VIRADAVA_PROBE_EXE:?}" "${VIRADAVA_EXAMPLES_DIR:?}"
need wine wineserver xmllint

# --- The templates: what the Group Policy editor writes is what is read below ---------------
templates="$VIRADAVA_SOURCE_DIR/packaging/windows/policy"
# xpath FILE EXPRESSION: the attribute values the expression finds, one a line.
xpath() {
  { xmllint --xpath "$2" "$1" 2>/dev/null || true; } | sed -n 's/^ *[A-Za-z]*="\(.*\)"$/\1/p'
}
for file in "$templates/viradava.admx" "$templates"/{ru-RU,en-US}/viradava.adml; do
  check "$file is no well-formed XML" xmllint --noout "$file"
done
admx="$templates/viradava.admx"
xpath "$admx" '//*[local-name()="policy"]/@key | //*[local-name()="policy"]//*[@valueName]/@valueName' \
  >"$scratch/admx.values"
printf '%s\n' 'Software\Policies\Viradava\Key' Multiplier Increment StartKey \
  'Software\Policies\Viradava\Journal' Folder AskName >"$scratch/admx.expected"
same_lines "the template's keys and values" "$scratch/admx.expected" "$scratch/admx.values"
xpath "$admx" '//@*[starts-with(., "$(string.")]' | sed 's/^$(string\.\(.*\))$/\1/' | sort -u \
  >"$scratch/strings.used"
check "the template uses no texts" test -s "$scratch/strings.used"
xpath "$admx" '//@*[starts-with(., "$(presentation.")]' | sed 's/^$(presentation\.\(.*\))$/\1/' |
  sort -u >"$scratch/presentations.used"
for language in ru-RU en-US; do
  adml="$templates/$language/viradava.adml"
  xpath "$adml" '//*[local-name()="string"]/@id' | sort -u >"$scratch/strings.$language"
  same_lines "the $language texts" "$scratch/strings.used" "$scratch/strings.$language"
  xpath "$adml" '//*[local-name()="presentation"]/@id' | sort -u >"$scratch/presentations.$language"
  same_lines "the $language presentations" "$scratch/presentations.used" \
    "$scratch/presentations.$language"
  # Each element of a policy has its box in the presentation.
  xpath "$admx" '//*[local-name()="elements"]/*/@id' | sort >"$scratch/elements"
  xpath "$adml" '//*[@refId]/@refId' | sort >"$scratch/refs.$language"
  same_lines "the $language boxes" "$scratch/elements" "$scratch/refs.$language"
done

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
wineserver --persistent=30 2>/dev/null || true

drive="$WINEPREFIX/drive_c"
policy='HKLM\Software\Policies\Viradava'
pupil_policy='HKCU\Software\Policies\Viradava'
example=$(find "$VIRADAVA_EXAMPLES_DIR" -name '*.t4t' | sort | head -1)
cp "$VIRADAVA_PROBE_EXE" "$drive/probe.exe"
cp "$VIRADAVA_T4T_EXE" "$drive/t4t.exe"
cp "$example" "$drive/example.t4t"

reg_add() {
  if ! wine reg add "$@" /f >/dev/null 2>&1; then
    fail "reg add $*"
  fi
}
reg_delete() { wine reg delete "$1" /f >/dev/null 2>&1 || true; }

# expect_probe DESCRIPTION LINE...: the probe prints exactly these lines.
expect_probe() {
  local what=$1
  shift
  wine 'C:\probe.exe' 2>/dev/null | tr -d '\r' >"$scratch/probe.out" || true
  printf '%s\n' "$@" >"$scratch/probe.expected"
  same_lines "$what" "$scratch/probe.expected" "$scratch/probe.out"
}

# t4t_checks: t4t.exe check of the example, made with the built-in key, passes (status 0);
# t4t_refuses: it does not.
t4t_checks() { wine 'C:\t4t.exe' check 'C:\example.t4t' >/dev/null 2>&1; }
t4t_refuses() { ! t4t_checks; }

# The setting files of the school (%ProgramData%) and of the pupil (%APPDATA%).
setting_of() {
  mkdir -p "$1/viradava"
  printf '%s\r\n' "${@:2}" >"$1/viradava/viradava.conf"
}
program_data="$drive/ProgramData"
app_data=$(find "$drive/users" -maxdepth 3 -path '*/AppData/Roaming' | head -1)
check "no %APPDATA% in the prefix" test -n "$app_data"

# --- Without a policy: the setting files, the pupil's first --------------------------------
expect_probe "no policy, no setting" "key=52845,22719,23100" "journal=none"
check "t4t.exe does not check the example under the built-in key" t4t_checks
setting_of "$program_data" '[Key]' 'Multiplier=1' 'Increment=2' 'StartKey=3' \
  '[Journal]' 'Folder=C:\school-journal'
expect_probe "the school's setting" "key=1,2,3" 'journal=C:\school-journal askname=1'
# The pupil sets the built-in key back, to take the example as it is made.
setting_of "$app_data" '[Key]' 'Multiplier=52845' 'Increment=22719' 'StartKey=23100'
expect_probe "the pupil's setting wins over the school's file" "key=52845,22719,23100" \
  "journal=none"
check "t4t.exe does not check the example under the pupil's setting" t4t_checks

# --- The pupil's HKCU Policies key is the pupil's own: never read ---------------------------
reg_add "$pupil_policy\\Key" /v Multiplier /t REG_DWORD /d 7
reg_add "$pupil_policy\\Key" /v Increment /t REG_DWORD /d 8
reg_add "$pupil_policy\\Key" /v StartKey /t REG_DWORD /d 9
reg_add "$pupil_policy\\Journal" /v Folder /t REG_SZ /d 'C:\pupil-journal'
expect_probe "HKCU's Policies key was read" "key=52845,22719,23100" "journal=none"
check "t4t.exe took HKCU's Policies key" t4t_checks

# --- The machine's policy: each section it has wins over every file -------------------------
reg_add "$policy\\Key" /v Multiplier /t REG_DWORD /d 40503
reg_add "$policy\\Key" /v Increment /t REG_DWORD /d 7982
reg_add "$policy\\Key" /v StartKey /t REG_DWORD /d 12345
expect_probe "the policy's key does not win over the pupil's setting" \
  "key=40503,7982,12345" "journal=none"
check "t4t.exe passed the policy's key over for the pupil's" t4t_refuses
rm -f "$app_data/viradava/viradava.conf"
expect_probe "a section the policy lacks is not the setting file's" \
  "key=40503,7982,12345" 'journal=C:\school-journal askname=1'
reg_add "$policy\\Journal" /v Folder /t REG_SZ /d '\\сервер\журнал$\7а'
reg_add "$policy\\Journal" /v AskName /t REG_DWORD /d 0
expect_probe "the policy's journal does not win over the school's file" \
  "key=40503,7982,12345" 'journal=\\сервер\журнал$\7а askname=0'

# A policy switched off in the Group Policy editor leaves its key without values: no section.
reg_delete "$policy\\Key"
wine reg add "$policy\\Key" /f >/dev/null 2>&1
expect_probe "an empty policy key hides the school's key" \
  "key=1,2,3" 'journal=\\сервер\журнал$\7а askname=0'

# --- A broken policy is an error, never passed over -----------------------------------------
# The policy's path is the administrator's as written: the pupil's variables cannot move it.
reg_add "$policy\\Journal" /v Folder /t REG_EXPAND_SZ /d '%USERPROFILE%\journal'
wine 'C:\probe.exe' 2>/dev/null | tr -d '\r' >"$scratch/probe.out" || true
check "a policy's folder with a variable was taken: $(cat "$scratch/probe.out")" \
  grep -q '^error: .*HKEY_LOCAL_MACHINE\\Software\\Policies\\Viradava.*Folder' "$scratch/probe.out"
reg_add "$policy\\Journal" /v Folder /t REG_SZ /d 'C:\j'
reg_add "$policy\\Key" /v Multiplier /t REG_BINARY /d 0102
wine 'C:\probe.exe' 2>/dev/null | tr -d '\r' >"$scratch/probe.out" || true
check "a binary policy value was passed over: $(cat "$scratch/probe.out")" \
  grep -q '^error: .*HKEY_LOCAL_MACHINE\\Software\\Policies\\Viradava\\Key.*Multiplier' \
  "$scratch/probe.out"
wine 'C:\t4t.exe' check 'C:\example.t4t' >/dev/null 2>"$scratch/t4t.err" || true
check "t4t.exe did not name the broken policy: $(cat "$scratch/t4t.err")" \
  grep -q 'HKEY_LOCAL_MACHINE\\Software\\Policies\\Viradava\\Key' "$scratch/t4t.err"

finish
