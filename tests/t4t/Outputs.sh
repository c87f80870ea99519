#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every output of t4t on a small corpus, byte for byte: the example tests and quizzes and sources
# with odd line ends, byte-order marks, ill-formed UTF-8 and the byte 0x98, each through encrypt
# (both encodings and as a plain text), decrypt, check, show and import. Each output file, the
# standard output and error and the exit status are written as one SHA-256 line, so that a change
# of any byte shows; the lines are compared with those kept in Outputs.expected.
#   Outputs.sh T4T SOURCE_ROOT            compare (the test)
#   Outputs.sh T4T SOURCE_ROOT --write    print the lines, to keep them when an output is meant
#                                         to change
set -euo pipefail
t4t=$(realpath "$1")
root=$(realpath "$2")
mode=${3:-}
expected=$root/tests/t4t/Outputs.expected

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/no-setting" "$work/corpus"
export XDG_CONFIG_HOME=$work/no-setting XDG_CONFIG_DIRS=$work/no-setting
cd "$work/corpus"

cp "$root"/examples/*.txt "$root"/examples/import/*.{txt,gift,xml,csv} .
rm -f CMakeLists.txt
# Odd sources, from one question in Russian.
question='[INFO]\nNumberOfQuestions=2\n[Question_1]\nQuestion=Столица России?\nAnswer_1=Москва\nAnswer_2=Казань\nAnswer_3=Омск\nAnswer_4=Тула\nRight=1\n[Question_2]\nQuestion=  два  \nAnswer_1="а"\nAnswer_2=\nRight=7\n'
printf "$question" | sed 's/$/\r/' >crlf.txt
printf "$question" | tr '\n' '\r' >cr-only.txt
printf "$question" | awk 'NR % 3 == 0 { printf "%s\r\n", $0; next } NR % 3 == 1 { printf "%s\r", $0; next } { print }' >mixed.txt
{ printf '\xEF\xBB\xBF'; cat crlf.txt; } >bom-utf8.txt
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE crlf.txt; } >bom-utf16.txt
iconv -f UTF-8 -t CP1251 crlf.txt >cp1251.txt
{ cat crlf.txt; printf 'Answer_3=\xD0\r\nAnswer_4=\xE2\x82\r\n'; } >ill-formed.txt
{ printf '\xEF\xBB\xBF'; cat ill-formed.txt; } >bom-ill-formed.txt
{ cat cp1251.txt; printf 'Answer_3=\x98\r\n'; } >hole.txt
{ cat crlf.txt; printf 'Answer_3=ǅ\r\n'; } >unfit.txt
printf 'Какой газ?\r\nA. Азот\r\nB. Кислород\rC. Гелий\nD. Неон\r\nANSWER: B\r\n' >aiken-mixed.txt
printf 'Вопрос;а;б;в;г;2\r\n"Кавычки ""да""";а;б;в;г;1\r\n' | iconv -f UTF-8 -t CP1251 >csv-1251.csv
{ printf '\xEF\xBB\xBF'; printf '::Q1:: Сколько? {=два ~три ~четыре ~пять}\n'; } >bom.gift

# run LABEL OUTPUT_FILE COMMAND...: one line for the output file (when named), one for the
# standard output, error and status together.
run() {
  local label=$1 output=$2
  shift 2
  rm -f "$output"
  local status=0
  "$t4t" "$@" >"$work/out" 2>"$work/err" || status=$?
  echo "$label stdout $(sha256sum <"$work/out" | cut -c1-16) stderr $(sha256sum <"$work/err" | cut -c1-16) status $status"
  if [ -n "$output" ]; then
    if [ -e "$output" ]; then
      echo "$label file $(sha256sum <"$output" | cut -c1-16)"
    else
      echo "$label file none"
    fi
  fi
}

# Big ones (past 64 KiB, where the readers work in blocks and the importer guesses from the
# start): Russian words with now and then a letter or sign beside А..я.
words() {
  awk -v n="$1" -v seed="$2" 'BEGIN {
    split("а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я ё Ё « » — №", L, " ")
    s = seed
    for (q = 1; q <= n; q++) {
      line = ""
      for (w = 0; w < 30; w++) {
        s = (s * 1103515245 + 12345) % 2147483648
        len = 3 + int(s / 65536) % 7
        word = ""
        for (k = 0; k < len; k++) {
          s = (s * 1103515245 + 12345) % 2147483648
          i = int(s / 65536) % 100
          word = word L[i < 98 ? 1 + i % 32 : 33 + i % 6]
        }
        line = line (w ? " " : "") word
      }
      print line
    }
  }'
}
words 1500 7 | awk 'BEGIN { print "[INFO]\r"; print "NumberOfQuestions=300\r" }
  { n = int((NR - 1) / 5) + 1; k = (NR - 1) % 5
    if (k == 0) { print "[Question_" n "]\r"; print "Question=" $0 "\r" }
    else print "Answer_" k "=" $0 "\r"
    if (k == 4) print "Right=" (1 + n % 4) "\r" }' >big-utf8.txt
iconv -f UTF-8 -t CP1251 big-utf8.txt >big-1251.txt
words 1000 11 | awk '{ k = (NR - 1) % 5
    if (k == 0) print $0 "?"; else print substr("ABCD", k, 1) ". " $0
    if (k == 4) { print "ANSWER: C"; print "" } }' >big-aiken.txt
words 1200 13 | awk 'BEGIN { ORS = "" } { k = (NR - 1) % 6; print (k == 5 ? (1 + NR % 4) "\n" : $0 ";") }' >big.csv

texts=(*.txt)
quizzes=(*.txt *.gift *.xml *.csv)

lines() {
  local source
  for source in "${texts[@]}"; do
    run "encrypt $source" "$source.t4t" encrypt "$source" "$source.t4t"
    run "encrypt --utf8 $source" "$source.u.t4t" encrypt "$source" "$source.u.t4t" --utf8
    run "encrypt-plain $source" "$source.plain" encrypt "$source" "$source.plain"
    for test in "$source.t4t" "$source.u.t4t"; do
      [ -e "$test" ] || continue
      run "decrypt $test" "$test.txt" decrypt "$test" "$test.txt"
      run "decrypt --utf8 $test" "$test.u.txt" decrypt "$test" "$test.u.txt" --utf8
      run "check $test" "" check "$test"
      run "show $test" "" show "$test"
      run "show --json $test" "" show "$test" --json
    done
  done
  for source in "${quizzes[@]}"; do
    run "import $source" "$source.i.t4t" import "$source" "$source.i.t4t"
    run "import --utf8 $source" "$source.iu.t4t" import "$source" "$source.iu.t4t" --utf8
    if [ -e "$source.i.t4t" ]; then
      run "check $source.i.t4t" "" check "$source.i.t4t"
    fi
  done
}

if [ "$mode" = --write ]; then
  lines
  exit 0
fi
if ! diff <(lines) "$expected"; then
  echo "t4t's outputs differ from those kept in $expected (lines above: < now, > kept)" >&2
  exit 1
fi
