# The usage examples of the public headers as one C++ file, so that a test compiles and runs each
# (tests/headers/header_examples_test.cpp):
#
#   cmake -DROOT=<source tree> -DHEADERS=<file listing the headers> -DOUTPUT=<file.cpp>
#         [-DWINDOWS=ON] -P cmake/HeaderExamples.cmake
#
# An example is the comment block after a line "// Example:" (or "// Example (what it shows):"):
# its lines "//   code" (the code after three spaces) and empty "//" lines, up to the first other
# line. Its leading declarations (from a line at the left margin beginning with class, struct,
# enum, union, template or VLMX_ENUM, to the line where the braces close again and that ends in
# ';' or ')') are put at namespace scope, the rest becomes the body of a function; each example
# has a namespace of its own, with every public header included and "using namespace vlmx;",
# and #line points back at the header, so a compile error names the header's line. The table
# kVlmxHeaderExamples lists them (header, line of the "Example:", function). An example whose
# parenthesis begins with "Linux" ("// Example (Linux):") is listed without a function in the
# Windows build (WINDOWS). OUTPUT is written only when its text changes.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT DEFINED HEADERS OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DHEADERS=<list file> -DOUTPUT=<file> -P HeaderExamples.cmake")
endif()
file(STRINGS ${HEADERS} headers)

set(includes "")
set(bodies "")
set(table "")
set(count 0)
foreach(header IN LISTS headers)
  string(APPEND includes "#include \"${header}\"\n")
  # Every line, empty ones too (file(STRINGS) would drop them, and the line numbers with them).
  # Brackets are held as words while the text is a list: a list does not split inside them.
  file(READ ${ROOT}/${header} text)
  string(REPLACE "[" "@VLMX_LB@" text "${text}")
  string(REPLACE "]" "@VLMX_RB@" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(in_example FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REPLACE "@VLMX_LB@" "[" line "${line}")
    string(REPLACE "@VLMX_RB@" "]" line "${line}")
    if(in_example)
      if(line MATCHES "^[ ]*//   (.*)$")
        string(APPEND code "${pending}${CMAKE_MATCH_1}\n")
        set(pending "")
        continue()
      elseif(line MATCHES "^[ ]*//$")
        string(APPEND pending "\n")
        continue()
      endif()
      # The leading declarations, then the statements.
      set(declarations "")
      set(statements "")
      set(in_body FALSE)
      set(depth 0)
      set(in_declaration FALSE)
      set(code_line ${first})
      set(body_line ${first})
      string(REPLACE ";" "@VLMX_SC@" code "${code}")
      string(REPLACE "\n" ";" code_lines "${code}")
      list(POP_BACK code_lines)  # the empty piece after the last line break
      foreach(code_text IN LISTS code_lines)
        string(REPLACE "@VLMX_SC@" ";" code_text "${code_text}")
        if(NOT in_body)
          if(depth EQUAL 0 AND NOT in_declaration AND NOT code_text STREQUAL "")
            if(code_text MATCHES "^(class|struct|enum|union|template|VLMX_ENUM)[ (<]")
              set(in_declaration TRUE)
            else()
              set(in_body TRUE)
              set(body_line ${code_line})
            endif()
          endif()
        endif()
        if(in_body)
          string(APPEND statements "${code_text}\n")
        else()
          string(APPEND declarations "${code_text}\n")
          string(REGEX MATCHALL "[{]" opened "${code_text}")
          string(REGEX MATCHALL "[}]" closed "${code_text}")
          list(LENGTH opened n_opened)
          list(LENGTH closed n_closed)
          math(EXPR depth "${depth} + ${n_opened} - ${n_closed}")
          if(depth EQUAL 0 AND code_text MATCHES "[;)][ ]*(//.*)?$")
            set(in_declaration FALSE)
          endif()
        endif()
        math(EXPR code_line "${code_line} + 1")
      endforeach()
      if(in_declaration)
        message(FATAL_ERROR "${header}: the declaration of the example at line ${start} does not end")
      endif()
      if(linux_only AND WINDOWS)
        string(APPEND table "    {\"${header}\", ${start}, nullptr},\n")
        math(EXPR count "${count} + 1")
        set(in_example FALSE)
      endif()
    endif()
    if(in_example)
      string(APPEND bodies "namespace example${count} {\n#line ${first} \"${ROOT}/${header}\"\n${declarations}"
                           "void Run() {\n#line ${body_line} \"${ROOT}/${header}\"\n${statements}}\n}  // namespace example${count}\n\n")
      string(APPEND table "    {\"${header}\", ${start}, &example${count}::Run},\n")
      math(EXPR count "${count} + 1")
      set(in_example FALSE)
    endif()
    if(line MATCHES "^[ ]*// Example( \\([^)]*\\))?:$")
      set(linux_only FALSE)
      if(CMAKE_MATCH_1 MATCHES "^ \\(Linux")
        set(linux_only TRUE)
      endif()
      set(in_example TRUE)
      set(start ${number})
      math(EXPR first "${number} + 1")
      set(code "")
      set(pending "")
    endif()
  endforeach()
  if(in_example)
    message(FATAL_ERROR "${header}: the example at line ${start} runs to the end of the file")
  endif()
endforeach()

set(result "// Generated by cmake/HeaderExamples.cmake from the \"// Example:\" blocks of the public headers.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

${includes}
struct TVlmxHeaderExample {
  const char* Header;
  int Line;
  void (*Run)();
};

namespace {

using namespace vlmx;

${bodies}}  // namespace

extern const TVlmxHeaderExample kVlmxHeaderExamples[] = {
${table}    {nullptr, 0, nullptr}};
extern const int kVlmxHeaderExampleCount = ${count};
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL result)
  file(WRITE ${OUTPUT} "${result}")
endif()
