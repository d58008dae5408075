# cpack in a build tree makes the packages users install, in <build>/packages:
#
#   Linux (DEB)    vellumix-tools_<version>_<arch>.deb    the programs (one executable under
#                                                        three names), manual pages and bash
#                                                        completion; dependencies read from the programs by
#                                                        dpkg-shlibdeps (the C library only when
#                                                        they carry ICU and the C++ runtime)
#                  libvellumix-dev_<version>_<arch>.deb   headers, static libraries, CMake package,
#                                                        pkg-config file; depends on the ICU
#                                                        development files of the ICU it was built with
#                  each with share/doc/<package>/copyright (Debian's machine-readable format) and
#                  changelog.gz; lintian finds nothing to report on either (scripts/check-package.sh)
#   Windows (ZIP)  vellumix-<version>-windows-x86_64.zip  the static programs (bin/*.exe), LICENSE.txt
#
#   cmake --preset release && cmake --build --preset release && cpack --config build/release/CPackConfig.cmake -B build/release/packages
#
# The packages are made from the build's install rules (cmake/VlmxInstall.cmake), components
# "programs" and "development".

set(CPACK_PACKAGE_NAME vellumix)
set(CPACK_PACKAGE_VENDOR "Vellumix")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VLMX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)  # the programs (static libraries are installed as built)
set(CPACK_COMPONENT_PROGRAMS_DISPLAY_NAME "Programs")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Development files")

if(WIN32)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vellumix 3 settings migration programs")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  # Unpacked, the zip gives one folder of the package's name holding bin/.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME vellumix-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
else()
  find_package(ICU REQUIRED COMPONENTS uc)
  string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
  math(EXPR icu_next "${icu_major} + 1")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL programs development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Installed-Size as dpkg counts it, the links of the programs as links.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VlmxDebInstalledSize.cmake)

  # Each component's description: its first line is the package's summary, the rest (lines of
  # at most 79 characters, as lintian wants them) the extended description. Without a
  # CPACK_PACKAGE_DESCRIPTION_SUMMARY, which cpack would put before both.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${VLMX_TOOLS_PACKAGE})
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
    "Vellumix 3 settings migration programs\n\
vlmxtemplateupdate converts old settings templates (XML storage files, plain\n\
or encrypted) into the new .bts template format; vlmxregupdater turns the\n\
encrypted settings kept in the registry into plain registry values; vlmxstore\n\
inspects and converts XML storage files and the registry. On Linux the\n\
registry is a folder of hive files in Wine's registry format, such as a Wine\n\
prefix.")

  # The libraries call ICU by its versioned names: the same ICU major version is needed.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${VLMX_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libicu-dev (>= ${icu_major}), libicu-dev (<< ${icu_next})")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Vellumix settings storage library (development files)\n\
A C++20 library holding a tree of sections and typed keys, loaded and saved\n\
through file, XML and registry back ends, with LZRW compression, AES\n\
encryption and a property saver. Static libraries, headers, a CMake package\n\
(find_package(vellumix)) and a pkg-config file (vellumix).")
endif()

include(CPack)
