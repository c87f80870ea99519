#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows Installer package OUT from a stage of make-package.sh (the stripped programs,
# examples\, LICENSE.txt, README.txt and the icons): viradava.wxs built by wixl, then finished
# with msibuild where wixl falls short:
#   - its string pool keeps no letter outside ASCII (and wixl crashes on some), so the database
#     is given code page 65001 first and the Russian texts are put in place of viradava.wxs's
#     placeholders afterwards; a placeholder left over fails the build;
#   - it has no feature conditions: T4T=1 on the command line turns the teacher's feature on;
#   - it has no Environment table: t4t's folder is put at the end of the machine's PATH with the
#     teacher's feature and taken out of it with the feature, as Windows Installer does it.
# Usage: make-msi.sh --version V --stage DIR --out FILE
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

version= stage= out=
while [ $# -gt 0 ]; do
  case $1 in
    --version) version=$2 ;;
    --stage) stage=$2 ;;
    --out) out=$2 ;;
    *) echo "make-msi.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for value in version stage out; do
  if [ -z "${!value}" ]; then
    echo "make-msi.sh: --$value is missing" >&2
    exit 2
  fi
done
for tool in wixl msibuild msiinfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-msi.sh: $tool is not installed (scripts/setup.sh installs msitools and wixl)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/viradava-msi.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The examples, one component: they come and go together with the program.
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Include>'
  echo '  <Directory Id="ExamplesFolder" Name="examples">'
  echo '    <Component Id="Examples" Guid="6F2B9D14-7A3E-4C58-B1D9-E05A8C6F3B72" Win64="yes">'
  n=0
  for test in "$stage"/examples/*.t4t; do
    n=$((n + 1))
    base=$(basename "$test")
    keypath=
    [ "$n" -eq 1 ] && keypath=' KeyPath="yes"'
    echo "      <File Id=\"Example$n\" Source=\"examples/$base\"$keypath/>"
  done
  echo '    </Component>'
  echo '  </Directory>'
  echo '</Include>'
} >"$work/examples.wxi"

(cd "$stage" && wixl -a x64 -D VERSION="$version" -I "$work" -o "$work/viradava.msi" \
  "$here/viradava.wxs") >"$work/wixl.log" 2>&1 || {
  cat "$work/wixl.log" >&2
  echo "make-msi.sh: wixl failed" >&2
  exit 1
}
msi=$work/viradava.msi

# msibuild's table files: a header of column names, one of types, one of the table's name and
# keys, then the rows, tab-separated.
printf '\r\n\r\n65001\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
printf 'Feature_\tLevel\tCondition\r\ns38\ti2\tS255\r\nCondition\tFeature_\tLevel\r\n%s\r\n' \
  $'T4t\t1\tT4T' >"$work/Condition.idt"
# "=-*PATH": set with the component, removed with it, the machine's; "[~];" puts the folder
# after what PATH already holds.
printf 'Environment\tName\tValue\tComponent_\r\ns72\tl255\tL255\ts72\r\nEnvironment\tEnvironment\r\n%s\r\n' \
  $'T4tPath\t=-*PATH\t[~];[INSTALLDIR]\tT4t' >"$work/Environment.idt"
for table in _ForceCodepage Condition Environment; do
  msibuild "$msi" -i "$work/$table.idt"
done

# sql STATEMENT: one statement on the database; a text with a quote has no place in one.
sql() { msibuild "$msi" -q "$1"; }
# text PLACEHOLDER TABLE COLUMN TEXT
text() {
  case $4 in *"'"*) echo "make-msi.sh: a quote in «$4»" >&2; exit 1 ;; esac
  sql "UPDATE \`$2\` SET \`$3\` = '$4' WHERE \`$3\` = '$1'"
}
sql "UPDATE \`Property\` SET \`Value\` = 'Ученик - Viradava' WHERE \`Property\` = 'ProductName'"
text NEWER_INSTALLED LaunchCondition Description \
  'Уже установлена более новая версия программы «Ученик - Viradava».'
text NEEDS_64_BIT LaunchCondition Description \
  'Программе «Ученик - Viradava» нужна 64-разрядная Windows 10 или 11.'
text TYPE_NAME Registry Value 'Тест Viradava'
text PROGRAM_SHORTCUT Shortcut Name 'Ученик - Viradava'
text T4T_SHORTCUT Shortcut Name 't4t - справка'
text PROGRAM_FEATURE Feature Title 'Ученик - Viradava'
text PROGRAM_DESCRIPTION Feature Description \
  'Программа, в которой ученик проходит тест, и примеры тестов.'
text T4T_FEATURE Feature Title 't4t - программа учителя'
text T4T_DESCRIPTION Feature Description \
  'Делает тесты и показывает их вместе с верными ответами: только для компьютера учителя.'
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
sql "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# Every placeholder replaced, every text as it was meant.
msiinfo tables "$msi" | while read -r table; do
  msiinfo export "$msi" "$table"
done >"$work/tables.txt"
if grep -a -n -E '(NEWER_INSTALLED|NEEDS_64_BIT|TYPE_NAME|_SHORTCUT|_FEATURE|_DESCRIPTION)' \
     "$work/tables.txt" >&2; then
  echo "make-msi.sh: a placeholder of viradava.wxs is left in the package" >&2
  exit 1
fi
cp "$msi" "$out"
