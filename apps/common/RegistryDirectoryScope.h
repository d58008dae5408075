// The registry directory a program's --registry DIR names, for one run: set while the scope
// lives (when dir is not empty), then put back as it was.
//
//   TRegistryDirectoryScope registry(options.RegistryDirectory);
#pragma once

#include "apps/common/ToolCommandLine.h"
#include "platform/registry/Registry.h"

namespace vlmx {

// The updaters' "--registry DIR" option: the directory given, refused when empty.
//
//   TRegistryOption registry;
//   const TToolOption options[] = {registry.Option()};
//   ... registry.Check(); TRegistryDirectoryScope scope(registry.Directory);
struct TRegistryOption {
  WideString Directory;
  bool Given = false;

  TToolOption Option() {
    return {u"--registry", "DIR", "the registry directory", [this](const WideString& v) {
              Directory = v;
              Given = true;
            }};
  }
  void Check() const {
    if (Given && Directory.empty()) throw TToolUsageError{"option '--registry' needs a directory"};
  }
};

// The scope itself is the platform's (platform/registry/Registry.h).
using Registry::TRegistryDirectoryScope;

}  // namespace vlmx
