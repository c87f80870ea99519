# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages of the cross-built tree, made by packaging/windows/make-package.sh:
# `cmake --build build-win --target windows-package` writes viradava-VERSION-windows-x64.zip,
# viradava-VERSION-setup.exe and viradava-VERSION-x64.msi into build-win/package/
# (scripts/windows-package does it all, and signs them with --sign).
# The tests packaging.windows.installer, .msi, .user-install and .signing make them afresh and
# try them under Wine.
if(NOT TARGET viradava_win32 OR NOT TARGET t4t)
  message(STATUS "No Windows packages: this tree builds no viradava-uchenik.exe")
  return()
endif()
find_program(BASH_PROGRAM bash REQUIRED)
set(windows_package_args
  --version ${PROJECT_VERSION}
  --uchenik $<TARGET_FILE:viradava_win32>
  --t4t $<TARGET_FILE:t4t>
  --examples ${PROJECT_BINARY_DIR}/examples)
add_custom_target(windows-package
  COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/packaging/windows/make-package.sh
          ${windows_package_args} --out ${PROJECT_BINARY_DIR}/package
  COMMENT "Making the Windows zip and installer in ${PROJECT_BINARY_DIR}/package"
  VERBATIM)
add_dependencies(windows-package viradava_win32 t4t examples)

if(BUILD_TESTING)
  add_test(NAME packaging.windows.installer
           COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/packaging/windows-installer.sh)
  set_tests_properties(packaging.windows.installer PROPERTIES
    ENVIRONMENT "VIRADAVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VIRADAVA_BUILD_DIR=${PROJECT_BINARY_DIR};VIRADAVA_PACKAGES_DIR=${PROJECT_BINARY_DIR}/package;VIRADAVA_VERSION=${PROJECT_VERSION};VIRADAVA_UCHENIK_EXE=$<TARGET_FILE:viradava_win32>;VIRADAVA_T4T_EXE=$<TARGET_FILE:t4t>;VIRADAVA_EXAMPLES_DIR=${PROJECT_BINARY_DIR}/examples"
    SKIP_RETURN_CODE 77 TIMEOUT 180)
  # The MSI, the install for the user alone with t4t's PATH, and the signed packages, each in a
  # Wine prefix of its own.
  foreach(test msi user-install signing)
    add_test(NAME packaging.windows.${test}
             COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/packaging/windows-${test}.sh)
    set_tests_properties(packaging.windows.${test} PROPERTIES
      ENVIRONMENT "VIRADAVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VIRADAVA_BUILD_DIR=${PROJECT_BINARY_DIR};VIRADAVA_PACKAGES_DIR=${PROJECT_BINARY_DIR}/package;VIRADAVA_VERSION=${PROJECT_VERSION};VIRADAVA_UCHENIK_EXE=$<TARGET_FILE:viradava_win32>;VIRADAVA_T4T_EXE=$<TARGET_FILE:t4t>;VIRADAVA_EXAMPLES_DIR=${PROJECT_BINARY_DIR}/examples"
      SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # The school's settings by Group Policy, in a Wine prefix of the test's own.
  add_test(NAME packaging.windows.policy
           COMMAND ${BASH_PROGRAM} ${PROJECT_SOURCE_DIR}/tests/packaging/windows-policy.sh)
  set_tests_properties(packaging.windows.policy PROPERTIES
    ENVIRONMENT "VIRADAVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VIRADAVA_BUILD_DIR=${PROJECT_BINARY_DIR};VIRADAVA_PACKAGES_DIR=${PROJECT_BINARY_DIR}/package;VIRADAVA_VERSION=${PROJECT_VERSION};VIRADAVA_T4T_EXE=$<TARGET_FILE:t4t>;VIRADAVA_PROBE_EXE=$<TARGET_FILE:viradava_policy_probe>;VIRADAVA_EXAMPLES_DIR=${PROJECT_BINARY_DIR}/examples"
    SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
