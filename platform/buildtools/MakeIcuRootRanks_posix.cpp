// Build step: computes the ASCII fast path's rank table for ICU's root collation at the strength
// name comparison uses, and writes it as C++ source (kIcuRootRanks) with the ICU versions it
// depends on. Computing it takes some 15 ms, which every program would otherwise pay at start.
//
//   MakeIcuRootRanks OUTPUT.inc
#include <unicode/ucol.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/locale/IcuRanks_posix.h"

using namespace vlmx;

namespace {

template <size_t N>
std::string Join(const std::array<uint8_t, N>& values, const char* separator, size_t perLine = 0) {
  std::string s;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) s += perLine != 0 && i % perLine == 0 ? ",\n     " : separator;
    s += std::to_string(values[i]);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeIcuRootRanks OUTPUT\n");
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCollator* root = ucol_open("", &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "MakeIcuRootRanks: opening the root collator failed: %s\n", u_errorName(status));
    return 1;
  }
  ucol_setStrength(root, UCOL_SECONDARY);
  const TIcuRankTable ranks = ComputeIcuRanks(root);
  const auto icu = IcuLibraryVersion();
  const auto uca = IcuUcaVersion(root);
  ucol_close(root);

  const std::filesystem::path target = argv[1];
  const std::filesystem::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "// Written by MakeIcuRootRanks from the root collation of ICU " << Join(icu, ".") << " (UCA "
        << Join(uca, ".") << ").\n"
        << "constexpr TIcuRootRanks kIcuRootRanks = {\n"
        << "    {{" << Join(ranks, ", ", 16) << "}},\n"
        << "    {{" << Join(icu, ", ") << "}},\n"
        << "    {{" << Join(uca, ", ") << "}},\n"
        << "};\n";
    out.close();
    if (!out) {
      std::fprintf(stderr, "MakeIcuRootRanks: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::fprintf(stderr, "MakeIcuRootRanks: cannot write %s: %s\n", target.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
