// The library's headers need C++20 (concepts, std::span, designated initialisers): a compilation
// below it stops at the one message here instead of pages of errors. Every public header
// includes this file before code of its own, directly or through platform/base/Types.h.
#pragma once

#if __cplusplus < 202002L
#error "The vellumix library needs C++20: compile with -std=c++20 or a later standard."
// Ends the compilation here: what follows would only add errors.
#include "vellumix needs C++20"
#endif
