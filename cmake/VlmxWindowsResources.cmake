# The programs' Windows resources: version information, a manifest and, for the window programs,
# the project's icon (apps/resources).
#
#   vlmx_windows_resources(<target> DESCRIPTION <text> [ICON])
#
# gives the executable <target> a resource script made from apps/resources/program.rc.in: a
# VERSIONINFO of the project's version (file and product version, FileDescription <text>,
# InternalName and OriginalFilename from the target's name, ProductName), the manifest
# apps/resources/program.manifest.in (common controls 6, asInvoker, Windows 10 and 11,
# per-monitor DPI awareness) and, with ICON, the icon as resource 1. The icon is drawn at build
# time by ImageMagick from apps/resources/program-icon.mvg, in the sizes below; configuring a
# Windows build without ImageMagick fails, naming it.

set(VLMX_RESOURCES_DIR ${PROJECT_SOURCE_DIR}/apps/resources)
set(VLMX_PRODUCT_NAME "Vellumix 3 settings migration")
set(VLMX_ICON_SIZES 256,64,48,40,32,24,20,16)

function(vlmx_program_icon_target)
  if(TARGET vlmx_program_icon)
    return()
  endif()
  # Debian's first (scripts/install-deps.sh proves it installed): a "convert" earlier on the PATH
  # may be another program.
  find_program(VLMX_IMAGEMAGICK NAMES convert PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(VLMX_IMAGEMAGICK NAMES magick convert)
  if(NOT VLMX_IMAGEMAGICK)
    message(FATAL_ERROR "The Windows programs' icon is drawn by ImageMagick, which is not installed "
                        "(Debian package imagemagick; scripts/install-deps.sh test installs it)")
  endif()
  set(icon ${CMAKE_BINARY_DIR}/apps/resources/program.ico)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/apps/resources
    COMMAND ${VLMX_IMAGEMAGICK} -background none mvg:${VLMX_RESOURCES_DIR}/program-icon.mvg
            -define icon:auto-resize=${VLMX_ICON_SIZES} ${icon}
    DEPENDS ${VLMX_RESOURCES_DIR}/program-icon.mvg
    COMMENT "Drawing the programs' icon"
    VERBATIM)
  add_custom_target(vlmx_program_icon DEPENDS ${icon})
  set_property(GLOBAL PROPERTY VLMX_PROGRAM_ICON ${icon})
endfunction()

function(vlmx_windows_resources target)
  cmake_parse_arguments(A "ICON" "DESCRIPTION" "" ${ARGN})
  if(NOT A_DESCRIPTION)
    message(FATAL_ERROR "vlmx_windows_resources(${target}): DESCRIPTION is missing")
  endif()
  set(VLMX_RC_NAME ${target})
  set(VLMX_RC_DESCRIPTION "${A_DESCRIPTION}")
  set(VLMX_RC_PRODUCT "${VLMX_PRODUCT_NAME}")
  set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
  list(TRANSFORM parts REPLACE "^$" "0")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN parts "," VLMX_RC_VERSION_COMMAS)
  list(JOIN parts "." VLMX_RC_VERSION_DOTS)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(VLMX_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${VLMX_RESOURCES_DIR}/program.manifest.in ${VLMX_RC_MANIFEST} @ONLY)
  set(depends ${VLMX_RC_MANIFEST})
  set(VLMX_RC_ICON_LINE "")
  set(VLMX_RC_ICON_NOTE "")
  if(A_ICON)
    vlmx_program_icon_target()
    get_property(icon GLOBAL PROPERTY VLMX_PROGRAM_ICON)
    set(VLMX_RC_ICON_LINE "1 ICON \"${icon}\"")
    set(VLMX_RC_ICON_NOTE " and icon")
    list(APPEND depends ${icon})
    add_dependencies(${target} vlmx_program_icon)
  endif()
  configure_file(${VLMX_RESOURCES_DIR}/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
endfunction()
