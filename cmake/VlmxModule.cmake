# vlmx_glob_sources(<out-var> <dir>...)
#   Collects the .cpp files below the given directories. Files named *_posix.cpp are built only
#   for Linux, files named *_win32.cpp only for Windows; everything else on both targets. Likewise
#   for the processor: *_x86_64.cpp only for x86-64, *_generic.cpp (what stands in for the x86-64
#   code) only for any other.
function(vlmx_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  if(WIN32)
    list(FILTER result EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER result EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(FILTER result EXCLUDE REGEX "_generic\\.cpp$")
  else()
    list(FILTER result EXCLUDE REGEX "_x86_64\\.cpp$")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# vlmx_add_library(<name> DIRS <dir>... DEPS <target>...)
#   A static library of every source below DIRS; include root is the repository root, so headers
#   are included as "platform/core/Variant.h", "storage/core/rsStorage.h" and so on. Installed,
#   the same root is include/vellumix (see cmake/VlmxInstall.cmake).
function(vlmx_add_library name)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  vlmx_glob_sources(srcs ${A_DIRS})
  set(includes "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>" "$<INSTALL_INTERFACE:${VLMX_INSTALL_INCLUDEDIR}>")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    target_compile_features(${name} INTERFACE cxx_std_20)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${includes})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_compile_features(${name} PUBLIC cxx_std_20)
endfunction()

# vlmx_program(<target>)
#   Marks an executable as one of the programs: installed to bin (component "programs"). With
#   VLMX_STATIC_PROGRAMS (Linux) it links ICU and the C++ runtime statically (vlmx_platform
#   chooses ICU by the VLMX_STATIC_RUNTIME property) and packs its relative relocations where the
#   linker can. On Windows it is linked without symbols and debug sections (which the static C++
#   runtime brings along, some 3 MB) except in a Debug build.
function(vlmx_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  if(WIN32)
    target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)
  endif()
  if(WIN32 OR NOT VLMX_STATIC_PROGRAMS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES VLMX_STATIC_RUNTIME ON)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VLMX_HAVE_PACK_RELATIVE_RELOCS)
  if(VLMX_HAVE_PACK_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
endfunction()
