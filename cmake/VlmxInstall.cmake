# What `cmake --install` puts below the prefix, in two components:
#
#   programs     bin/vlmxstore, bin/vlmxtemplateupdate, bin/vlmxregupdater (vlmx_program; on
#                Linux one executable, bin/vlmxstore, and links of the other two names to it,
#                apps/programs) and, on Linux, their manual pages in share/man/man1
#   development  include/vellumix/...          the public headers, in the source layout
#                lib/libvlmx_{platform,framework,storage,crypto,propsaver,settings}.a
#                lib/cmake/vellumix/           find_package(vellumix): vellumix::platform,
#                                              vellumix::framework, vellumix::storage,
#                                              vellumix::crypto, vellumix::propsaver,
#                                              vellumix::settings
#                lib/pkgconfig/vellumix.pc     (Linux) pkg-config --cflags --libs vellumix
#
# The include root of an installed library is include/vellumix, as the repository root is in the
# tree. Headers of one platform's implementation (*_posix.h, *_win32.h) stay private.

include(CMakePackageConfigHelpers)

set(vlmx_libraries platform framework storage crypto propsaver settings)
foreach(name IN LISTS vlmx_libraries)
  set_target_properties(vlmx_${name} PROPERTIES EXPORT_NAME ${name})
  add_library(vellumix::${name} ALIAS vlmx_${name})
endforeach()

# ---- Headers --------------------------------------------------------------------------------
# VLMX_INSTALLED_HEADERS: their paths below the include root, for the header checks (tests/).
set(VLMX_INSTALLED_HEADERS)
foreach(top IN LISTS vlmx_libraries)
  file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/*.h)
  list(FILTER headers EXCLUDE REGEX "_(posix|win32)\\.h$")
  list(SORT headers)
  list(APPEND VLMX_INSTALLED_HEADERS ${headers})
  foreach(header IN LISTS headers)
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${VLMX_INSTALL_INCLUDEDIR}/${dir} COMPONENT development)
  endforeach()
endforeach()

# ---- Libraries and the CMake package ----------------------------------------------------------
set(vlmx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vellumix)
install(TARGETS vlmx_platform vlmx_framework vlmx_storage vlmx_crypto vlmx_propsaver vlmx_settings
  EXPORT vellumixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT vellumixTargets
  NAMESPACE vellumix::
  DESTINATION ${vlmx_cmake_dir}
  COMPONENT development)

# The package finds for the consumer what the libraries link: ICU and threads on Linux.
if(WIN32)
  set(VLMX_CONFIG_DEPENDENCIES "")
else()
  set(VLMX_CONFIG_DEPENDENCIES "find_dependency(ICU COMPONENTS uc i18n)\nfind_dependency(Threads)")
endif()
set(VLMX_CONFIG_COMPONENTS ${vlmx_libraries})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vellumixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vellumixConfig.cmake
  INSTALL_DESTINATION ${vlmx_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vellumixConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vellumixConfig.cmake ${PROJECT_BINARY_DIR}/vellumixConfigVersion.cmake
  DESTINATION ${vlmx_cmake_dir}
  COMPONENT development)

# ---- pkg-config (Linux) ---------------------------------------------------------------------
# The prefix is found from the file's own place, so the file stays right wherever the tree of
# files is installed (a prefix of cmake --install, /usr for the Debian package).
if(NOT WIN32)
  set(vlmx_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH VLMX_PC_PREFIX /prefix/${vlmx_pkgconfig_dir} /prefix)
  string(REGEX REPLACE "/$" "" VLMX_PC_PREFIX "${VLMX_PC_PREFIX}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/vellumix.pc.in ${PROJECT_BINARY_DIR}/vellumix.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vellumix.pc DESTINATION ${vlmx_pkgconfig_dir} COMPONENT development)
endif()

# ---- Manual pages (Linux) -------------------------------------------------------------------
# Compressed as Debian installs them (gzip -9n: no name or time inside, so the bytes are
# reproducible) where gzip is at hand, as they are otherwise.
if(NOT WIN32)
  set(vlmx_pages vlmxstore.1 vlmxtemplateupdate.1 vlmxregupdater.1)
  find_program(VLMX_GZIP gzip)
  set(installed)
  foreach(page IN LISTS vlmx_pages)
    set(source ${PROJECT_SOURCE_DIR}/man/${page})
    if(VLMX_GZIP)
      set(copy ${PROJECT_BINARY_DIR}/man/${page})
      add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${VLMX_GZIP} -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing the manual page ${page}"
        VERBATIM)
      list(APPEND installed ${copy}.gz)
    else()
      list(APPEND installed ${source})
    endif()
  endforeach()
  add_custom_target(vlmx_manual_pages ALL DEPENDS ${installed})
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endif()

# ---- Bash completion (Linux) ----------------------------------------------------------------
# One file per program, where bash-completion looks for it by the program's name.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/vlmxstore ${PROJECT_SOURCE_DIR}/completion/vlmxtemplateupdate
                ${PROJECT_SOURCE_DIR}/completion/vlmxregupdater
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
endif()

# ---- Licence, copyright file and changelog --------------------------------------------------
# Windows: LICENSE as LICENSE.txt at the top of the zip. Linux: share/doc/<package>/ of each
# package holds its Debian copyright file (machine-readable, made from LICENSE, so the two never
# differ) and the changelog (packaging/debian/changelog, compressed as the manual pages are).
set(VLMX_TOOLS_PACKAGE vellumix-tools)
set(VLMX_DEV_PACKAGE libvellumix-dev)
set(VLMX_PACKAGE_CONTACT "Vellumix settings maintainers <maintainers@vellumix.invalid>"
  CACHE STRING "Maintainer named in the packages")
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
else()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
    message(FATAL_ERROR "LICENSE: expected \"MIT License\", a blank line, the copyright line, a blank line and the text")
  endif()
  set(VLMX_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
  # The text as a paragraph of the copyright file: each line after a space, a blank line as " .".
  string(STRIP "${CMAKE_MATCH_2}" text)
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  set(VLMX_LICENSE_PARAGRAPH " ${text}")

  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog entry LIMIT_COUNT 1)
  if(NOT entry MATCHES "^vellumix \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog: its latest entry is '${entry}', not the project's "
                        "version ${PROJECT_VERSION}: add an entry for the version")
  endif()
  # The copyright file's notice carries the years of the releases, as Debian wants a notice: those
  # of the first and the latest changelog entry.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog dates REGEX "^ -- .*  [A-Z][a-z][a-z], ")
  set(years)
  foreach(date IN LISTS dates)
    if(date MATCHES "  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] ([0-9][0-9][0-9][0-9]) ")
      list(APPEND years ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT years)
    message(FATAL_ERROR "packaging/debian/changelog: no entry ends with a dated maintainer line")
  endif()
  list(GET years 0 latest)
  list(GET years -1 first)
  if(first STREQUAL latest)
    set(VLMX_COPYRIGHT_YEARS ${first})
  else()
    set(VLMX_COPYRIGHT_YEARS ${first}-${latest})
  endif()
  set(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  if(VLMX_GZIP)
    add_custom_command(OUTPUT ${changelog}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${changelog}
      COMMAND ${VLMX_GZIP} -9nf ${changelog}
      DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
      COMMENT "Compressing the changelog"
      VERBATIM)
    set(changelog ${changelog}.gz)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${changelog} COPYONLY)
  endif()
  add_custom_target(vlmx_changelog ALL DEPENDS ${changelog})

  foreach(package IN ITEMS ${VLMX_TOOLS_PACKAGE} ${VLMX_DEV_PACKAGE})
    set(VLMX_COPYRIGHT_COMMENT "")
    if(package STREQUAL VLMX_TOOLS_PACKAGE AND VLMX_STATIC_PROGRAMS)
      string(CONCAT VLMX_COPYRIGHT_COMMENT
        "Comment: The programs have ICU and the GCC runtime libraries linked in.\n"
        " ICU: Copyright Unicode, Inc. and others; the permission notice of the Expat\n"
        " licence below (the licence that ICU's own package names).\n"
        " libstdc++ and libgcc: Copyright Free Software Foundation, Inc.; GPL-3+ with\n"
        " the GCC Runtime Library Exception 3.1, which lets them be part of programs\n"
        " under any licence (/usr/share/common-licenses/GPL-3).\n")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/${package}/copyright @ONLY)
    if(package STREQUAL VLMX_TOOLS_PACKAGE)
      set(component programs)
    else()
      set(component development)
    endif()
    install(FILES ${PROJECT_BINARY_DIR}/doc/${package}/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()
