#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The RPMs of the same two packages, as rpm -qp reads them: each holds exactly the files its
# component installs and the licence's text, and owns no directory of the system; the pupils' has
# no t4t; the licence, the version and the dependencies are right.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
need rpm

arch=$(rpm --eval '%{_arch}')
: "${VIRADAVA_HOMEPAGE_URL:?}"
[ -n "$VIRADAVA_HOMEPAGE_URL" ] || fail "the project has no address for the URL tag"

# The Debian changelog's entries as RPM writes them ("* Tue Dec 22 2026 NAME <MAIL> - 1.1.0-1"),
# and the first line of each of its items.
debian=$VIRADAVA_SOURCE_DIR/packaging/debian/changelog
version=
while IFS= read -r line; do
  if [[ $line =~ ^[a-z0-9][a-z0-9.+-]*\ \(([^\)]+)\) ]]; then
    version=${BASH_REMATCH[1]}
  elif [[ $line =~ ^\ --\ (.+\ \<[^\>]+\>)\ \ (.+)$ ]]; then
    echo "* $(LC_ALL=C date -u -d "${BASH_REMATCH[2]}" '+%a %b %-d %Y') ${BASH_REMATCH[1]} - $version-1"
  fi
done <"$debian" >"$scratch/debian.entries"
sed -n 's/^  \* //p' "$debian" >"$scratch/debian.items"
[ -s "$scratch/debian.entries" ] || fail "no entry read from $debian"
for package in viradava-uchenik viradava-uchitel; do
  component=${package#viradava-}
  rpm_file="$VIRADAVA_PACKAGES_DIR/rpm/$package-$VIRADAVA_VERSION-1.$arch.rpm"
  if [ ! -f "$rpm_file" ]; then
    fail "no $rpm_file"
    continue
  fi
  query() { rpm -qp --nosignature --nodigest "$@" "$rpm_file"; }
  check "rpm -qpl cannot list $package" query -l >/dev/null
  query --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' >"$scratch/$package.modes"
  sed -n 's/^[^d][^ ]* //p' "$scratch/$package.modes" | LC_ALL=C sort >"$scratch/$package.files"
  # What the component installs, and the licence's text where RPM distributions keep it.
  licence=/usr/share/licenses/$package/LICENSE
  { installed_files "$component"; echo "$licence"; } | LC_ALL=C sort >"$scratch/$component"
  same_lines "$package.rpm holds other files than the component $component installs" \
    "$scratch/$component" "$scratch/$package.files"
  # Directories of its own only; the rest belong to filesystem, hicolor-icon-theme, man-db...
  foreign=$(sed -n 's/^d[^ ]* //p' "$scratch/$package.modes" |
    grep -vE "^/usr/share/(doc/$package|licenses/$package|viradava)(/|$)" || true)
  [ -z "$foreign" ] || fail "$package.rpm owns directories of the system: $foreign"
  [ "$(query --qf '%{NAME} %{VERSION} %{LICENSE}')" = "$package $VIRADAVA_VERSION GPL-3.0-or-later" ] ||
    fail "$package.rpm: name, version or licence is $(query --qf '%{NAME} %{VERSION} %{LICENSE}')"
  size=$(query --qf "[%{FILESIZES} %{FILENAMES}\n]" | sed -n "s| $licence\$||p")
  [ "$size" = "$(stat -c %s "$VIRADAVA_SOURCE_DIR/LICENSE")" ] ||
    fail "$package.rpm: $licence is not LICENSE"
  query --requires >"$scratch/$package.requires"

  # The changelog is the Debian one's, entry by entry, newest first, not CPack's placeholder.
  query --changelog >"$scratch/$package.changelog"
  grep '^\* ' "$scratch/$package.changelog" >"$scratch/$package.entries" || true
  same_lines "$package.rpm: the changelog's entries are not the Debian changelog's" \
    "$scratch/debian.entries" "$scratch/$package.entries"
  while read -r item; do
    grep -qxF -- "- $item" "$scratch/$package.changelog" ||
      fail "$package.rpm: the changelog lacks «$item»"
  done <"$scratch/debian.items"
  if grep -qi cpack "$scratch/$package.changelog"; then
    fail "$package.rpm: the changelog is CPack's placeholder"
  fi
  [ "$(query --qf '%{URL}')" = "$VIRADAVA_HOMEPAGE_URL" ] ||
    fail "$package.rpm: URL is «$(query --qf '%{URL}')», not $VIRADAVA_HOMEPAGE_URL"
done

if grep -E '/t4t(\.1\.gz)?$' "$scratch/viradava-uchenik.files"; then
  fail "the pupils' RPM carries t4t"
fi
grep -qx /usr/bin/t4t "$scratch/viradava-uchitel.files" || fail "the teachers' RPM lacks t4t"
for needed in 'libQt6Charts.so.6()' 'libQt6Widgets.so.6()' 'font(liberationsans)'; do
  grep -qF -- "$needed" "$scratch/viradava-uchenik.requires" ||
    fail "viradava-uchenik.rpm does not require $needed"
done
grep -qx /usr/bin/viradava-redaktor "$scratch/viradava-uchitel.files" ||
  fail "the teachers' RPM lacks the editor"
if grep -qx /usr/bin/viradava-redaktor "$scratch/viradava-uchenik.files"; then
  fail "the pupils' RPM carries the editor"
fi
for needed in 'libQt6PrintSupport.so.6()' 'libQt6Widgets.so.6()' 'font(liberationsans)'; do
  grep -qF -- "$needed" "$scratch/viradava-uchitel.requires" ||
    fail "viradava-uchitel.rpm does not require $needed"
done

finish
