# The layering of the sources, checked by ctest:
#
#   cmake -DROOT=<source tree> -P cmake/CheckLayering.cmake
#
# Every folder below has a rank. A file may include a file of its own folder or of a folder of a
# lower rank; an include of a higher rank (upward) or of another folder of the same rank (a
# sibling) is an error, and so is a file in a folder without a rank. An operating-system header
# may appear only in the *_posix.* and *_win32.* files of platform/ and of framework/forms (the
# forms' real windows). tests/, bench/ and fuzz/ are not checked. Each error is printed as "<file>:<line>: <what>"; the script fails when there is one.

set(VLMX_LAYER_RANKS
  platform/base 0
  platform/locale 1
  platform/fs 2
  platform/core 3
  platform/registry 4  # above core: its byte coding and the environment
  platform/buildtools 5  # tools run at build time
  framework/rtti 6
  framework/components 7
  framework/forms 8
  framework/controls 9
  storage/util 10
  storage/core 11
  storage/file 12
  storage/xml 13
  storage/registry 13
  storage 14  # the files directly in storage/
  crypto 20
  propsaver 21
  settings 22  # the front end over storage, back ends and cipher
  apps/catalogue 30
  apps/common 31
  apps/templateup 32
  apps/regupdate 32
  apps/vlmxstore 32
  apps/programs 33  # the Linux programs' one executable, over the three
  apps/buildtools 33)  # tools run at build time, over the programs

# The top folders whose sources are checked; includes that start with one of them are the
# project's own.
set(VLMX_LAYER_ROOTS platform framework storage crypto propsaver settings apps)

# Operating-system headers (compared in lower case).
set(VLMX_OS_HEADERS
  "^(windows|winbase|windef|winnt|winerror|winreg|winuser|wincon|winnls|winsock2?|ws2tcpip|shellapi|shlobj|shlwapi|knownfolders|objbase|combaseapi|commdlg|commctrl|direct|io|process|tchar|unistd|fcntl|dirent|pwd|grp|errno|dlfcn|pthread|sched|termios|poll|syslog|spawn|langinfo|iconv|sys/.*|netinet/.*|arpa/.*)\\.h$")

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P CheckLayering.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# Rank of a folder (relative to ROOT), or "" when it has none.
function(vlmx_rank_of dir out)
  set(result "")
  list(LENGTH VLMX_LAYER_RANKS n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    list(GET VLMX_LAYER_RANKS ${i} folder)
    if(folder STREQUAL dir)
      math(EXPR j "${i} + 1")
      list(GET VLMX_LAYER_RANKS ${j} result)
      break()
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(sources)
foreach(top IN LISTS VLMX_LAYER_ROOTS)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.hpp" "${ROOT}/${top}/*.cpp"
    "${ROOT}/${top}/*.cc" "${ROOT}/${top}/*.c" "${ROOT}/${top}/*.inc")
  list(APPEND sources ${found})
endforeach()
list(SORT sources)

set(errors 0)
foreach(file IN LISTS sources)
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  vlmx_rank_of("${dir}" rank)
  if(rank STREQUAL "")
    message("${file}:1: folder ${dir} has no rank in cmake/CheckLayering.cmake")
    math(EXPR errors "${errors} + 1")
    continue()
  endif()
  set(osAllowed FALSE)
  if(file MATCHES "^(platform|framework/forms)/.*_(posix|win32)\\.[a-z]+$")
    set(osAllowed TRUE)
  endif()

  # One list element a line: the characters that list handling would take for its own (and
  # that no include line needs) are dropped first.
  file(READ "${ROOT}/${file}" content)
  string(REGEX REPLACE "[][;\\]" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(lineNo 0)
  foreach(line IN LISTS lines)
    math(EXPR lineNo "${lineNo} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")

    # The project's own file: beside the including file (quotes only) or from the root.
    set(target "")
    if(bracket STREQUAL "\"" AND EXISTS "${ROOT}/${dir}/${header}")
      file(RELATIVE_PATH target "${ROOT}" "${ROOT}/${dir}/${header}")
    elseif(EXISTS "${ROOT}/${header}")
      file(RELATIVE_PATH target "${ROOT}" "${ROOT}/${header}")
    endif()
    if(target STREQUAL "")
      string(TOLOWER "${header}" lower)
      if(lower MATCHES "${VLMX_OS_HEADERS}" AND NOT osAllowed)
        message("${file}:${lineNo}: operating-system header <${header}> outside the _posix/_win32 files of platform and framework/forms")
        math(EXPR errors "${errors} + 1")
      endif()
      continue()
    endif()

    get_filename_component(targetDir "${target}" DIRECTORY)
    if(targetDir STREQUAL dir)
      continue()
    endif()
    vlmx_rank_of("${targetDir}" targetRank)
    if(targetRank STREQUAL "")
      message("${file}:${lineNo}: includes ${target}, whose folder has no rank")
      math(EXPR errors "${errors} + 1")
    elseif(targetRank GREATER rank)
      message("${file}:${lineNo}: includes ${target} from a higher layer (${targetDir} ${targetRank} above ${dir} ${rank})")
      math(EXPR errors "${errors} + 1")
    elseif(targetRank EQUAL rank)
      message("${file}:${lineNo}: includes ${target} from a sibling folder of equal rank (${targetDir} beside ${dir})")
      math(EXPR errors "${errors} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(errors GREATER 0)
  message(FATAL_ERROR "${errors} layering error(s) in ${count} files")
endif()
message(STATUS "Layering: ${count} files, no upward, sibling or operating-system include")
