// Runs vlmxstore in-process and keeps what it printed, for the tool's tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "apps/vlmxstore/VlmxStore.h"

struct ToolRun {
  int Status;
  std::string Out, Err;
};

inline ToolRun Vlmx(std::vector<WideString> args) {
  std::ostringstream out, err;
  const int status = RunVlmxStore(args, out, err);
  return {status, out.str(), err.str()};
}
