// Runs vlmxstore in-process and keeps what it printed, for the tool's tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apps/vlmxstore/VlmxStore.h"

using namespace vlmx;

struct ToolRun {
  int Status;
  std::string Out, Err;
};

// input is what the tool finds on standard input.
inline ToolRun Vlmx(std::vector<WideString> args, const std::string& input = std::string()) {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunVlmxStore(args, in, out, err);
  return {status, out.str(), err.str()};
}
