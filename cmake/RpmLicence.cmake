# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once the packages' files are staged (CPACK_PRE_BUILD_SCRIPTS). An RPM carries the
# text of its licence in /usr/share/licenses/PACKAGE, where the distributions that use RPM keep
# licences; a Debian package has its copyright file instead, which points to the text every Debian
# keeps in /usr/share/common-licenses.
if(CPACK_GENERATOR STREQUAL "RPM")
  # file(COPY), not file(INSTALL): cpack's DESTDIR would come in front of the staging folder.
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
    file(COPY ${CPACK_RESOURCE_FILE_LICENSE}
         DESTINATION "${staged}/share/licenses/viradava-${component}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()
endif()
