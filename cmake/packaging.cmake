# Packages made with cpack: a Debian package and a Windows zip.
#   cpack -G DEB   in a Linux build: korvexa_2.0_amd64.deb, installing under /usr
#   cpack          in a Windows build: korvexa-2.0-win64.zip
# The README, the licence and the sample scene go with the program; a plain `cmake --install` gets them too.
if(WIN32)
  # An unpacked zip is read as it stands: the README at its top, the sample beside it.
  set(KORVEXA_DOC_DIR .)
else()
  set(KORVEXA_DOC_DIR share/doc/korvexa)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${KORVEXA_DOC_DIR})
install(FILES
    ${PROJECT_SOURCE_DIR}/examples/SHIP.ASC
    ${PROJECT_SOURCE_DIR}/examples/SHIP.LST
    ${PROJECT_SOURCE_DIR}/examples/MATERIAL.DEF
    ${PROJECT_SOURCE_DIR}/examples/sailcloth.gif
  DESTINATION ${KORVEXA_DOC_DIR}/examples)
# The licence: Debian's place for it is the package's copyright file; in the zip it stands at
# the top as LICENSE.txt, which Windows opens as text.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${KORVEXA_DOC_DIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME korvexa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KORVEXA developers")
set(CPACK_PACKAGE_CONTACT "The KORVEXA developers <korvexa@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://korvexa.example.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converter of 3D Studio ASCII scenes into VRML 1.0 worlds")
set(CPACK_PACKAGE_DESCRIPTION
  "KORVEXA converts a scene exported by 3D Studio as an ASCII scene file (.ASC)
into the same geometry as a VRML 1.0 world (.WRL), ready to be put on the web.
Every triangle mesh becomes one object of the world; an optional object list
gives objects a web link and a texture, and an optional material library
supplies full materials for the scene's material names.")
set(CPACK_STRIP_FILES ON)
# The staging tree keeps the builder's umask otherwise.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The staged tree is fixed before it is packed: Debian keeps manual pages gzipped (gzip -n, so
# that the same page packs the same), and a Windows zip has no use for one.
find_program(KORVEXA_GZIP gzip)
mark_as_advanced(KORVEXA_GZIP)
set(KORVEXA_TIDY_PACKAGE ${PROJECT_BINARY_DIR}/korvexa_tidy_package.cmake)
file(CONFIGURE OUTPUT ${KORVEXA_TIDY_PACKAGE} @ONLY CONTENT [[
# Written by cmake/packaging.cmake; cpack runs it on the staged tree before packing.
set(share "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
set(man "${share}/man")
if(NOT EXISTS "${man}/man1/korvexa.1")
  return()
endif()
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "@KORVEXA_GZIP@")
  execute_process(COMMAND "@KORVEXA_GZIP@" -9nf "${man}/man1/korvexa.1" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot gzip the manual page: ${status}")
  endif()
elseif(CPACK_GENERATOR STREQUAL "ZIP" AND "@WIN32@")
  file(REMOVE_RECURSE "${man}")
  file(GLOB rest "${share}/*")
  if(NOT rest)
    file(REMOVE_RECURSE "${share}")
  endif()
endif()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${KORVEXA_TIDY_PACKAGE})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack names only MSVC's 64-bit builds win64.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # CPack asks the host's dpkg for the architecture, which is wrong for a cross build.
  if(CMAKE_CROSSCOMPILING)
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
    if(processor MATCHES "^(x86_64|amd64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    elseif(processor MATCHES "^(aarch64|arm64)$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    elseif(processor MATCHES "^i.86$")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
    elseif(processor MATCHES "^arm")
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
    else()
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${processor})
    endif()
  endif()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The shipped program is linked whole and needs no library; a sanitizer build needs its
  # runtime's, which dpkg-shlibdeps finds.
  if(KORVEXA_SANITIZE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  endif()
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
# The source tarball (make package_source) leaves out what .gitignore does.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "^${PROJECT_SOURCE_DIR}/(build[^/]*|tmp)/" "\\\\.pyc$")

include(CPack)
