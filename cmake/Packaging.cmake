# The Debian package of the program, made with `cpack -G DEB` in a build tree: the program, the
# teachers' tool t4t, the example tests, the icon and the menu entry, with the library
# dependencies worked out by dpkg-shlibdeps from the installed binaries.
set(CPACK_PACKAGE_NAME "viradava-uchenik")
set(CPACK_PACKAGE_VENDOR "Viradava")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ученик - Viradava: тестирование ученика с выбором ответа")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Программа, в которой ученик проходит тест учителя с выбором ответа (файл .t4t): вопросы\n"
  "по одному, подсчёт верных ответов, отметка от 2 до 5, список ошибок и диаграмма.\n"
  "Вместе с ней ставится t4t, программа учителя для шифрования тестов.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "viradava")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Viradava developers <viradava@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Arial is drawn with its metric twin; without it the layout's text widths are off.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# Qt's own Russian texts for the open dialog and the buttons of the boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
