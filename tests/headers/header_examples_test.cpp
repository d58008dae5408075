// The usage examples of the public headers' comments: each is compiled (header_examples.cpp,
// collected from the headers by cmake/HeaderExamples.cmake) and run here in a folder and a
// registry folder of its own; and every block of code in the comments of the library's own
// headers is such an example, so none can drift from the code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/FileTestSupport.h"
#include "platform/registry/Registry.h"

struct TVlmxHeaderExample {
  const char* Header;
  int Line;
  void (*Run)();
};
extern const TVlmxHeaderExample kVlmxHeaderExamples[];
extern const int kVlmxHeaderExampleCount;

using namespace vlmx;

namespace {

class HeaderExample : public testing::TestWithParam<int> {};

// "storage_core_rsStorage_h_4" for the example at line 4 of storage/core/rsStorage.h.
std::string ExampleName(const testing::TestParamInfo<int>& info) {
  const TVlmxHeaderExample& example = kVlmxHeaderExamples[info.param];
  std::string name = example.Header;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(example.Line);
}

}  // namespace

TEST_P(HeaderExample, RunsAsWritten) {
  const TVlmxHeaderExample& example = kVlmxHeaderExamples[GetParam()];
  if (example.Run == nullptr) GTEST_SKIP() << "an example of the Linux build";
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "registry");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  {
    const Registry::TRegistryDirectoryScope registry(dir.File("registry"));
    try {
      example.Run();
    } catch (const std::exception& e) {
      ADD_FAILURE() << example.Header << ":" << example.Line << ": the example raised: " << e.what();
    }
  }
  std::filesystem::current_path(previous);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderExample, testing::Range(0, kVlmxHeaderExampleCount), ExampleName);

// A block of "//   " lines in a comment with a line at that indentation that ends a statement
// (a ';' after a '(', '=', '{' or '}') is code, unless it continues an item of a list ("// - ");
// in the public headers each such block must be an example, and each example is compiled. (Lists,
// tables and layouts say what they show in other words, or are indented further.)
TEST(HeaderExamples, EveryBlockOfCodeInThePublicHeadersIsAnExample) {
  const std::regex example(R"(^\s*// Example( \([^)]*\))?:$)");
  const std::regex blockLine(R"(^\s*//(   .*)?$)");
  const std::regex statement(R"(^\s*//   [^ -].*[(={}].*;\s*(//.*)?$)");
  const std::regex listItem(R"(^\s*// - .*$)");
  std::vector<std::string> loose;
  int examples = 0;
  for (const char* top : {"platform", "framework", "storage", "crypto", "propsaver", "settings"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(VLMX_SOURCE_DIR) / top)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".h" || name.find("_posix.") != std::string::npos ||
          name.find("_win32.") != std::string::npos)
        continue;
      std::ifstream in(entry.path());
      std::string line, previous;
      bool inBlock = false, marked = false, code = false, listed = false;
      int number = 0, start = 0;
      const auto close = [&] {
        if (inBlock && code && !marked && !listed)
          loose.push_back(entry.path().string() + ":" + std::to_string(start));
        if (inBlock && marked) ++examples;
        inBlock = false;
      };
      while (std::getline(in, line)) {
        ++number;
        const bool blank = std::regex_match(line, std::regex(R"(^\s*//$)"));
        if (!inBlock && line.find("//   ") != std::string::npos && std::regex_match(line, blockLine) &&
            !blank) {
          inBlock = true;
          marked = std::regex_match(previous, example);
          listed = std::regex_match(previous, listItem);
          code = false;
          start = number;
        } else if (inBlock && !std::regex_match(line, blockLine)) {
          close();
        }
        if (inBlock && std::regex_match(line, statement)) code = true;
        if (!blank || !inBlock) previous = line;
      }
      close();
    }
  }
  EXPECT_EQ(loose, std::vector<std::string>{}) << "code in a header comment that no test runs";
  EXPECT_EQ(kVlmxHeaderExampleCount, examples);
  EXPECT_GT(examples, 30);
}

// The README's example of the front end is the block of packaging/consumer/roundtrip.cpp between
// "// README:" and "// end of README" (each line there two spaces further in), which the consumer
// runs: the first block of code after the README's "## Using the library".
TEST(Readme, ExampleIsTheConsumers) {
  const std::filesystem::path root(VLMX_SOURCE_DIR);
  std::vector<std::string> consumer, readme;
  {
    std::ifstream in(root / "packaging" / "consumer" / "roundtrip.cpp");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line == "  // end of README") break;
      if (inside) consumer.push_back(line.empty() ? line : line.substr(std::min<size_t>(2, line.size())));
      if (line == "  // README:") inside = true;
    }
  }
  {
    std::ifstream in(root / "README.md");
    std::string line;
    bool section = false;
    while (std::getline(in, line)) {
      if (line == "## Using the library") {
        section = true;
      } else if (section && line.rfind("    ", 0) == 0) {
        readme.push_back(line.substr(4));
      } else if (section && !readme.empty() && !line.empty()) {
        break;
      } else if (section && !readme.empty()) {
        readme.push_back(line);
      }
    }
  }
  while (!readme.empty() && readme.back().empty()) readme.pop_back();
  EXPECT_GT(consumer.size(), 10u);
  EXPECT_EQ(readme, consumer);
}
