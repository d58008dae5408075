# Every public header, compiled on its own below C++20, stops at the one #error of
# platform/base/Cxx20.h and reports nothing else:
#
#   cmake -DCOMPILER=<c++ compiler> -DINCLUDE_DIR=<include root> [-DWORK_DIR=<scratch folder>]
#         -P cmake/CheckHeadersNeedCxx20.cmake
#
# The headers are the *.h files of the library folders below INCLUDE_DIR (the source tree or an
# installed include/vellumix), without the private *_posix.h and *_win32.h. Each failure is
# printed as "<header>: <what>"; the script fails when there is one.

if(NOT DEFINED COMPILER OR NOT DEFINED INCLUDE_DIR)
  message(FATAL_ERROR "usage: cmake -DCOMPILER=<c++> -DINCLUDE_DIR=<dir> -P CheckHeadersNeedCxx20.cmake")
endif()
if(NOT DEFINED WORK_DIR)
  set(WORK_DIR ${CMAKE_CURRENT_BINARY_DIR}/headers-need-cxx20)
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

set(message_text "The vellumix library needs C\\+\\+20: compile with -std=c\\+\\+20 or a later standard.")
set(headers)
foreach(top platform framework storage crypto propsaver settings)
  file(GLOB_RECURSE found RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/${top}/*.h)
  list(APPEND headers ${found})
endforeach()
list(FILTER headers EXCLUDE REGEX "_(posix|win32)\\.h$")
list(SORT headers)
list(LENGTH headers count)
if(count EQUAL 0)
  message(FATAL_ERROR "no headers below ${INCLUDE_DIR}")
endif()

set(failures 0)
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  set(tu ${WORK_DIR}/${name}.cpp)
  file(WRITE ${tu} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only -I ${INCLUDE_DIR} ${tu}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # Diagnostics are the lines with "error: " (the source lines a compiler echoes have none).
  string(REGEX MATCHALL "error: [^\n]*${message_text}" messages "${out}")
  list(LENGTH messages shown)
  # Lines that report an error of another kind than the #error and the stop after it.
  string(REGEX MATCHALL "[^\n]*error: [^\n]*" lines "${out}")
  list(FILTER lines EXCLUDE REGEX "${message_text}|vellumix needs C\\+\\+20")
  if(status EQUAL 0)
    message("${header}: compiles below C++20 without the #error")
    math(EXPR failures "${failures} + 1")
  elseif(NOT shown EQUAL 1 OR lines)
    message("${header}: the #error shown ${shown} time(s), other errors:\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${count} headers do not stop at one #error below C++20")
endif()
message("${count} headers stop at one #error below C++20")
