#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages as installed from both packages: each of the six renders without a warning
# and has the NAME line apropos reads; the pages of t4t, English and Russian, name every command
# and option that `t4t --help` does; the pages of the program name its file type.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need man lexgrog dpkg-deb xmllint

root="$scratch/root"
mkdir -p "$root"
dpkg-deb -x "$(deb_of viradava-uchenik)" "$root"
dpkg-deb -x "$(deb_of viradava-uchitel)" "$root"

for program in t4t viradava-uchenik viradava-redaktor; do
  for dir in man1 ru/man1; do
    page="$root/usr/share/man/$dir/$program.1.gz"
    if [ ! -f "$page" ]; then
      fail "no page $dir/$program.1.gz"
      continue
    fi
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$dir/$program.1 renders with warnings: $warnings"
    whatis=$(lexgrog "$page" 2>&1) || fail "$dir/$program.1 has no NAME line for apropos: $whatis"
    [[ $whatis == *": \"$program - "* ]] || fail "$dir/$program.1 names another program: $whatis"
  done
done

# The troff source with its escaped minus signs as the reader sees them.
source_of() { gzip -dc "$1" | sed 's/\\-/-/g'; }
help=$("$root/usr/bin/t4t" --help)
commands=$(echo "$help" | sed -n 's/^  t4t \([a-z][a-z0-9]*\).*/\1/p' | sort -u)
options=$(echo "$help" | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)
[ -n "$commands" ] && [ -n "$options" ] || fail "no commands or options read from t4t --help"
for dir in man1 ru/man1; do
  page="$root/usr/share/man/$dir/t4t.1.gz"
  [ -f "$page" ] || continue
  text=$(source_of "$page")
  for command in $commands; do
    grep -qE "^\.(SY \"t4t $command\"|BI \"$command )" <<<"$text" ||
      fail "$dir/t4t.1 does not describe the command $command"
  done
  for option in $options; do
    grep -qF -- "$option" <<<"$text" || fail "$dir/t4t.1 does not mention $option"
  done
done

type=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' \
  "$root/usr/share/mime/packages/viradava.xml")
for dir in man1 ru/man1; do
  page="$root/usr/share/man/$dir/viradava-uchenik.1.gz"
  [ -f "$page" ] || continue
  grep -qF "$type" <<<"$(source_of "$page")" || fail "$dir/viradava-uchenik.1 does not name the type $type"
done

finish
