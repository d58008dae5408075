#include "support/RegistryTestSupport.h"

std::unique_ptr<Registry::TRegistryDriver> NewPlatformTestRegistry(const std::filesystem::path&) {
  return nullptr;
}
