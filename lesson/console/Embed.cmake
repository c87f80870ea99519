# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the console's page into a C++ source: the page's bytes as an array of numbers (so that any
# byte, a quote, a backslash or a NUL alike, goes in unchanged), and the Content-Security-Policy
# that lets exactly its one <style> and one <script> run, by their SHA-256 in base64.
#   cmake -DINPUT=index.html -DOUTPUT=ConsolePage.cpp [-DNAME=ConsolePage]
#         [-DHEADER=lesson/console/ConsolePage.h] -P Embed.cmake
# makes NAMEHtml() and NAMECsp(), declared in HEADER.

# Today's rules of evaluation (a script run by -P otherwise gets the oldest ones, which read @VAR@
# and escapes inside a variable's value).
cmake_minimum_required(VERSION 3.25)

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUT=page.html -DOUTPUT=page.cpp -P Embed.cmake")
endif()
if(NOT NAME)
  set(NAME ConsolePage)
endif()
if(NOT HEADER)
  set(HEADER lesson/console/ConsolePage.h)
endif()

file(READ "${INPUT}" page_hex HEX)
string(LENGTH "${page_hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
if(byte_count EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()

# The bytes, sixteen a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," page_bytes "${page_hex}")
# (CMake's expressions have no {16}.)
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n    " page_bytes "${page_bytes}")

# base64 of the bytes a string of hexadecimal digits gives (RFC 4648, with padding).
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(position 0)
  while(position LESS length)
    math(EXPR left "${length} - ${position}")
    if(left GREATER_EQUAL 6)
      set(take 6)
    else()
      set(take ${left})
    endif()
    string(SUBSTRING "${hex}" ${position} ${take} group)
    # Pad the group to three bytes; the characters the padding alone makes become "=".
    set(padding 0)
    while(take LESS 6)
      string(APPEND group "00")
      math(EXPR take "${take} + 2")
      math(EXPR padding "${padding} + 1")
    endwhile()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 character)
      string(APPEND result "${character}")
    endforeach()
    if(padding GREATER 0)
      string(LENGTH "${result}" result_length)
      math(EXPR keep "${result_length} - ${padding}")
      string(SUBSTRING "${result}" 0 ${keep} result)
      foreach(i RANGE 1 ${padding})
        string(APPEND result "=")
      endforeach()
    endif()
    math(EXPR position "${position} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The hash of what stands between the page's one <tag> and its </tag>. file(READ) gives the bytes
# as they are except for a carriage return, which it drops, and a NUL, where it stops: the page is
# refused when it holds either (its length would differ), so that the text hashed is the bytes
# served. A browser, too, reads CR LF as LF before it hashes a script. The arguments are quoted,
# so that semicolons and brackets stay text.
file(READ "${INPUT}" page_text)
string(LENGTH "${page_text}" text_length)
if(NOT text_length EQUAL byte_count)
  message(FATAL_ERROR "${INPUT} holds a carriage return or a NUL byte: keep its lines ended by "
                      "LF alone")
endif()

function(element_hash tag out)
  string(FIND "${page_text}" "<${tag}>" first)
  string(FIND "${page_text}" "<${tag}>" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${INPUT}: the page must hold exactly one <${tag}> (no attributes), so "
                        "that the policy names every piece of it that runs")
  endif()
  string(LENGTH "<${tag}>" open_length)
  math(EXPR start "${first} + ${open_length}")
  string(SUBSTRING "${page_text}" ${start} -1 rest)
  string(FIND "${rest}" "</${tag}>" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${INPUT}: <${tag}> is not closed by </${tag}>")
  endif()
  string(SUBSTRING "${rest}" 0 ${end} content)
  string(SHA256 digest "${content}")
  hex_to_base64("${digest}" base64)
  set(${out} "'sha256-${base64}'" PARENT_SCOPE)
endfunction()

element_hash(script script_source)
element_hash(style style_source)
# Nothing but this page's own style and script runs; it talks to its own origin alone (the
# WebSocket's ws: of the same host and port included), loads nothing, and is framed by nobody.
set(policy "default-src 'none'; script-src ${script_source}; style-src ${style_source}; ")
string(APPEND policy "connect-src 'self'; img-src 'self' data:; base-uri 'none'; ")
string(APPEND policy "form-action 'none'; frame-ancestors 'none'")

set(source "// Made by lesson/console/Embed.cmake from ${INPUT}; edit that file instead.
#include \"${HEADER}\"

namespace {

const unsigned char Page[${byte_count}] = {
    ${page_bytes}
};

} // namespace

std::string_view ${NAME}Html() {
    return {reinterpret_cast<const char*>(Page), sizeof Page};
}

std::string_view ${NAME}Csp() {
    return \"${policy}\";
}
")
# Written only when it changed, so that an unchanged page compiles nothing again.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL source)
  file(WRITE "${OUTPUT}" "${source}")
endif()
