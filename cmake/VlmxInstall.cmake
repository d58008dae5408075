# What `cmake --install` puts below the prefix, in two components:
#
#   programs     bin/vlmxstore, bin/vlmxtemplateupdate, bin/vlmxregupdater (vlmx_program; on
#                Linux one executable, bin/vlmxstore, and links of the other two names to it,
#                apps/programs) and, on Linux, their manual pages in share/man/man1
#   development  include/vellumix/...          the public headers, in the source layout
#                lib/libvlmx_{platform,framework,storage,crypto,propsaver}.a
#                lib/cmake/vellumix/           find_package(vellumix): vellumix::platform,
#                                              vellumix::framework, vellumix::storage,
#                                              vellumix::crypto, vellumix::propsaver
#                lib/pkgconfig/vellumix.pc     (Linux) pkg-config --cflags --libs vellumix
#
# The include root of an installed library is include/vellumix, as the repository root is in the
# tree. Headers of one platform's implementation (*_posix.h, *_win32.h) stay private.

include(CMakePackageConfigHelpers)

set(vlmx_libraries platform framework storage crypto propsaver)
foreach(name IN LISTS vlmx_libraries)
  set_target_properties(vlmx_${name} PROPERTIES EXPORT_NAME ${name})
  add_library(vellumix::${name} ALIAS vlmx_${name})
endforeach()

# ---- Headers --------------------------------------------------------------------------------
foreach(top IN LISTS vlmx_libraries)
  file(GLOB_RECURSE headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${top}/*.h)
  list(FILTER headers EXCLUDE REGEX "_(posix|win32)\\.h$")
  foreach(header IN LISTS headers)
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${VLMX_INSTALL_INCLUDEDIR}/${dir} COMPONENT development)
  endforeach()
endforeach()

# ---- Libraries and the CMake package ----------------------------------------------------------
set(vlmx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vellumix)
install(TARGETS vlmx_platform vlmx_framework vlmx_storage vlmx_crypto vlmx_propsaver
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
