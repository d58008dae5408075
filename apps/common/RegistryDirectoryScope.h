// The registry directory a program's --registry DIR names, for one run: set while the scope
// lives (when dir is not empty), then put back as it was.
//
//   TRegistryDirectoryScope registry(options.RegistryDirectory);
#pragma once

#include "platform/registry/Registry.h"

class TRegistryDirectoryScope {
 public:
  explicit TRegistryDirectoryScope(const WideString& dir)
      : FSet(!dir.empty()), FPrevious(FSet ? Registry::SetRegistryDirectory(dir) : WideString()) {}
  ~TRegistryDirectoryScope() {
    if (FSet) Registry::SetRegistryDirectory(FPrevious);
  }
  TRegistryDirectoryScope(const TRegistryDirectoryScope&) = delete;
  TRegistryDirectoryScope& operator=(const TRegistryDirectoryScope&) = delete;

 private:
  bool FSet;
  WideString FPrevious;
};
