# The Debian package: cpack makes it from this build, dpkg installs it, the installed korvexa
# converts the packaged sample, and dpkg removes it without a trace (tests/package_check.sh).
# A sanitizer build is not installed system-wide: the test skips there.
if(NOT WIN32)
  if(KORVEXA_SANITIZE)
    set(KORVEXA_PACKAGE_KIND sanitize)
  else()
    set(KORVEXA_PACKAGE_KIND plain)
  endif()
  add_test(NAME package_deb_installs_and_removes
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/package_check.sh ${CMAKE_CPACK_COMMAND}
      ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${KORVEXA_PACKAGE_KIND}
      "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  # dpkg takes one job at a time, and the installed files are the machine's.
  set_tests_properties(package_deb_installs_and_removes PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK dpkg LABELS "package;root")
endif()
