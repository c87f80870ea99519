# SPDX-License-Identifier: GPL-3.0-or-later
# Two packages from one build, made with `cpack -G DEB` (or `cpack -G RPM`) in a build tree:
#   viradava-uchenik  (component uchenik) the pupils' program, its icons, menu entry, file type,
#                     AppStream metadata, example tests and manual page;
#   viradava-uchitel  (component uchitel) the teachers' tool t4t, the test editor
#                     viradava-redaktor with its icons and menu entry, and their manual pages.
# t4t prints every right answer, so pupils' machines get the first package only. Every install()
# rule names one of the two components; a file installed without one would be in neither package
# (tests/packaging checks that the two together hold everything `cmake --install` puts down).

set(VIRADAVA_PACKAGES uchenik uchitel)

# The manual pages and the Debian changelog, compressed as Debian ships them: gzip -9n keeps the
# name and the time out of the file, so that the same page always makes the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(gzipped_dir ${PROJECT_BINARY_DIR}/gzipped)
set(gzipped_files)
function(viradava_gzip source output)
  get_filename_component(name ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${name}
    COMMAND ${GZIP_PROGRAM} -9nf ${dir}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(gzipped_files ${gzipped_files} ${output} PARENT_SCOPE)
endfunction()

# page, component
set(manual_pages t4t uchitel)
if(TARGET viradava-urok)
  list(APPEND manual_pages viradava-urok uchitel)
endif()
if(VIRADAVA_BUILD_UI)
  list(APPEND manual_pages viradava-uchenik uchenik viradava-redaktor uchitel)
endif()
while(manual_pages)
  list(POP_FRONT manual_pages page component)
  foreach(language "" ru)
    if(language STREQUAL "")
      set(man_dir man/man1)
      set(source_dir ${PROJECT_SOURCE_DIR}/docs/man)
    else()
      set(man_dir man/${language}/man1)
      set(source_dir ${PROJECT_SOURCE_DIR}/docs/man/${language})
    endif()
    viradava_gzip(${source_dir}/${page}.1 ${gzipped_dir}/${man_dir}/${page}.1.gz)
    install(FILES ${gzipped_dir}/${man_dir}/${page}.1.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/${man_dir} COMPONENT ${component})
  endforeach()
endwhile()

# A native package: the changelog is share/doc/PACKAGE/changelog.gz, in Debian's format. Each
# package carries it and the machine-readable copyright file.
viradava_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${gzipped_dir}/doc/changelog.gz)
foreach(component ${VIRADAVA_PACKAGES})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${gzipped_dir}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/viradava-${component} COMPONENT ${component})
endforeach()
add_custom_target(gzipped ALL DEPENDS ${gzipped_files})

# A plain `cpack` makes the Debian packages; `cpack -G RPM` the RPMs.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "viradava")
set(CPACK_PACKAGE_VENDOR "Viradava")
set(CPACK_PACKAGE_CONTACT "Viradava developers <viradava@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "viradava")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
set(CPACK_COMPONENTS_ALL ${VIRADAVA_PACKAGES})
set(CPACK_COMPONENT_UCHENIK_DISPLAY_NAME "Ученик - Viradava")
set(CPACK_COMPONENT_UCHITEL_DISPLAY_NAME "t4t")
# Each package's first line of description is its own synopsis; with a common summary set,
# CPackDeb would put that one in front of both.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(uchenik_synopsis "Ученик - Viradava: тестирование ученика с выбором ответа")
string(CONCAT uchenik_description
  "Программа, в которой ученик проходит тест учителя с выбором ответа\n"
  "(файл .t4t): вопросы по одному в развёрнутом окне, подсчёт верных\n"
  "ответов, отметка от 2 до 5, список ошибок и круговая диаграмма.\n"
  "\n"
  "Тесты учитель делает программой t4t из пакета viradava-uchitel. Она\n"
  "показывает верные ответы, поэтому на компьютеры учеников ставится\n"
  "только этот пакет.")
set(uchitel_synopsis 
    "Ученик - Viradava: программа учителя t4t, редактор тестов и сервер урока")
string(CONCAT uchitel_description
  "t4t делает тест программы «Ученик - Viradava» (файл .t4t) из обычного\n"
  "текста и превращает тест обратно в текст, показывает тест так, как его\n"
  "увидит ученик, вместе с верными ответами, ищет в нём то, на что\n"
  "наткнётся ученик, и читает журнал класса.\n"
  "\n"
  "Редактор тестов viradava-redaktor открывает, правит и сохраняет тесты,\n"
  "показывает их в окне тестирования ученика и печатает лист теста и ключ\n"
  "ответов.\n"
  "\n"
  "Сервер урока viradava-urok даёт тест классу по сети: ученики входят в\n"
  "урок по коду из программы ученика, а тест и проверка ответов остаются на\n"
  "компьютере учителя; пульт учителя открывается в браузере.\n"
  "\n"
  "Пакет нужен только на компьютере учителя: на компьютеры учеников\n"
  "ставится пакет viradava-uchenik.")

# Debian
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The library dependencies, worked out by dpkg-shlibdeps from the installed binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_UCHENIK_PACKAGE_NAME "viradava-uchenik")
set(CPACK_DEBIAN_UCHENIK_DESCRIPTION "${uchenik_synopsis}\n${uchenik_description}")
# Arial is drawn with its metric twin; without it the layout's text widths are off.
set(CPACK_DEBIAN_UCHENIK_PACKAGE_DEPENDS "fonts-liberation")
# Qt's own Russian texts for the open dialog and the buttons of the boxes; the daemon through which
# `[Lesson] Server=auto` finds the lessons on the classroom's network.
set(CPACK_DEBIAN_UCHENIK_PACKAGE_RECOMMENDS "qt6-translations-l10n, avahi-daemon")
set(CPACK_DEBIAN_UCHITEL_PACKAGE_NAME "viradava-uchitel")
set(CPACK_DEBIAN_UCHITEL_DESCRIPTION "${uchitel_synopsis}\n${uchitel_description}")
# The editor's preview draws the pupil's window, whose Arial is drawn with its metric twin.
set(CPACK_DEBIAN_UCHITEL_PACKAGE_DEPENDS "fonts-liberation")
# A teacher looks at a test in the pupils' program too, but t4t works without it.
set(CPACK_DEBIAN_UCHITEL_PACKAGE_SUGGESTS "viradava-uchenik")
# The daemon that announces a lesson on the classroom's network (the lesson is reachable by its
# address without it).
set(CPACK_DEBIAN_UCHITEL_PACKAGE_RECOMMENDS "avahi-daemon")
# Up to 1.0.0 t4t came in the pupils' package: the teachers' package takes the file over from it.
set(CPACK_DEBIAN_UCHITEL_PACKAGE_BREAKS "viradava-uchenik (<< 1.1.0)")
set(CPACK_DEBIAN_UCHITEL_PACKAGE_REPLACES "viradava-uchenik (<< 1.1.0)")

# RPM, for the distributions that use it
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE "GPL-3.0-or-later")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/RpmLicence.cmake)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Education")
# The project's address (project()'s HOMEPAGE_URL), the RPMs' URL tag and the Debian Homepage.
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RPM_PACKAGE_URL "${PROJECT_HOMEPAGE_URL}")

# The RPMs' %changelog, written from the Debian changelog so that the two never differ: each
# entry as "* Tue Dec 22 2026 NAME <MAIL> - VERSION-1" with its items as "- " lines.
function(viradava_rpm_changelog debian output)
  file(READ ${debian} text)
  # Kept apart from CMake's list separator (and the brackets that would guard one) while the
  # text is taken line by line.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(changelog "")
  set(items "")
  set(version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+ <[^>]+>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      math(EXPR day "${CMAKE_MATCH_3}")
      string(APPEND changelog
             "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${day} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - "
             "${version}-1\n${items}\n")
      set(items "")
    endif()
  endforeach()
  if(changelog STREQUAL "")
    message(FATAL_ERROR "${debian} holds no entry the RPM changelog could be made of")
  endif()
  string(REPLACE "<semicolon>" ";" changelog "${changelog}")
  string(REPLACE "<open>" "[" changelog "${changelog}")
  string(REPLACE "<close>" "]" changelog "${changelog}")
  file(WRITE ${output} "${changelog}")
endfunction()
viradava_rpm_changelog(${PROJECT_SOURCE_DIR}/packaging/debian/changelog
                       ${PROJECT_BINARY_DIR}/rpm-changelog)
set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
# Made again when the Debian changelog changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
# No /usr/lib/.build-id links: there is no debuginfo package for them to lead to, and the
# packages hold only their own files.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
set(CPACK_RPM_UCHENIK_PACKAGE_NAME "viradava-uchenik")
set(CPACK_RPM_UCHENIK_PACKAGE_SUMMARY "${uchenik_synopsis}")
set(CPACK_RPM_UCHENIK_PACKAGE_DESCRIPTION "${uchenik_description}")
# The font packages of Fedora and openSUSE provide font(NAME), whatever the package is called.
set(CPACK_RPM_UCHENIK_PACKAGE_REQUIRES "font(liberationsans)")
set(CPACK_RPM_UCHITEL_PACKAGE_NAME "viradava-uchitel")
set(CPACK_RPM_UCHITEL_PACKAGE_SUMMARY "${uchitel_synopsis}")
set(CPACK_RPM_UCHITEL_PACKAGE_DESCRIPTION "${uchitel_description}")
set(CPACK_RPM_UCHITEL_PACKAGE_REQUIRES "font(liberationsans)")
# The directories the packages put files in but that belong to the system (filesystem,
# hicolor-icon-theme, shared-mime-info, man-db): an RPM lists only directories of its own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
  /usr/share/applications
  /usr/share/icons
  /usr/share/icons/hicolor
  /usr/share/icons/hicolor/16x16 /usr/share/icons/hicolor/16x16/apps
  /usr/share/icons/hicolor/16x16/mimetypes
  /usr/share/icons/hicolor/32x32 /usr/share/icons/hicolor/32x32/apps
  /usr/share/icons/hicolor/32x32/mimetypes
  /usr/share/icons/hicolor/48x48 /usr/share/icons/hicolor/48x48/apps
  /usr/share/icons/hicolor/48x48/mimetypes
  /usr/share/icons/hicolor/128x128 /usr/share/icons/hicolor/128x128/apps
  /usr/share/icons/hicolor/128x128/mimetypes
  /usr/share/icons/hicolor/scalable /usr/share/icons/hicolor/scalable/apps
  /usr/share/icons/hicolor/scalable/mimetypes
  /usr/share/licenses
  /usr/share/metainfo
  /usr/share/mime /usr/share/mime/packages
  /usr/share/man /usr/share/man/man1 /usr/share/man/ru /usr/share/man/ru/man1)

include(CPack)
