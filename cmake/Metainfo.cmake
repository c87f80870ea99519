# SPDX-License-Identifier: GPL-3.0-or-later
# The program's AppStream metadata, written from resources/viradava.metainfo.xml.in.
#
# AppStream takes a screenshot only as a web address, so the pictures in docs/ are listed when
# the build is told where they are published (VIRADAVA_SCREENSHOTS_URL, the address of a folder
# that holds start.png, testing.png and result.png); without one the metadata has none rather
# than a broken link.

# The component's id, which also names the installed file; seen from every directory.
set(VIRADAVA_APPSTREAM_ID "org.example.viradava.uchenik" CACHE INTERNAL "")
set(VIRADAVA_SCREENSHOTS_URL "" CACHE STRING
    "Web address of a folder with the pictures of docs/, listed as screenshots in the metadata")

# viradava_write_metainfo(OUTPUT SCREENSHOTS_URL): the metadata into OUTPUT, its screenshots
# under SCREENSHOTS_URL (none when it is empty).
function(viradava_write_metainfo output screenshots_url)
  # file, English caption, Russian caption
  set(pictures
    "start.png|The start window, before a test is chosen|Окно начала, тест ещё не выбран"
    "testing.png|A question with its four answers|Вопрос и четыре ответа"
    "result.png|The result: the grade, the questions answered wrongly and the chart|Результат: отметка, вопросы с ошибками и диаграмма")
  set(VIRADAVA_SCREENSHOTS "")
  if(NOT screenshots_url STREQUAL "")
    string(REGEX REPLACE "/+$" "" base "${screenshots_url}")
    string(REPLACE "&" "&amp;" base "${base}")
    string(APPEND VIRADAVA_SCREENSHOTS "  <screenshots>\n")
    set(type " type=\"default\"")
    foreach(picture IN LISTS pictures)
      string(REPLACE "|" ";" fields "${picture}")
      list(GET fields 0 file)
      list(GET fields 1 english)
      list(GET fields 2 russian)
      string(APPEND VIRADAVA_SCREENSHOTS
        "    <screenshot${type}>\n"
        "      <caption>${english}</caption>\n"
        "      <caption xml:lang=\"ru\">${russian}</caption>\n"
        "      <image>${base}/${file}</image>\n"
        "    </screenshot>\n")
      set(type "")
    endforeach()
    string(APPEND VIRADAVA_SCREENSHOTS "  </screenshots>\n")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/resources/viradava.metainfo.xml.in ${output} @ONLY)
endfunction()
