#include "platform/registry/HiveFileRegistry.h"
#include "support/RegistryTestSupport.h"

std::unique_ptr<Registry::TRegistryDriver> NewPlatformTestRegistry(const std::filesystem::path& dir) {
  return std::make_unique<Registry::THiveFileRegistry>(dir.u16string());
}
