/*
 * Builds the platform's test registry on hive files in the given directory, and takes error texts
 * from a fixed table because Linux has no FormatMessageW to ask.
 */
#include "platform/registry/HiveFileRegistry.h"
#include "support/RegistryTestSupport.h"

namespace vlmx {

std::unique_ptr<Registry::TRegistryDriver> NewPlatformTestRegistry(const std::filesystem::path& dir) {
  return std::make_unique<Registry::THiveFileRegistry>(dir.u16string());
}

std::string SystemErrorText(Registry::LSTATUS code) {
  switch (code) {
    case 2:
      return "The system cannot find the file specified.";
    case 5:
      return "Access is denied.";
    case 6:
      return "The handle is invalid.";
    case 29:
      return "The system cannot write to the specified device.";
    case 53:
      return "The network path was not found.";
    case 87:
      return "The parameter is incorrect.";
    // A code outside the table gives this marker, which shows up in a failed comparison.
    default:
      return "(no text in the test's table)";
  }
}

}  // namespace vlmx
