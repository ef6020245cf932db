// Runs each input of a fuzzer's findings as the fuzzer does. A fault that the harness sees aborts
// the run, and so fails the test that is named after the input.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(unsigned char const* data, std::size_t size);

namespace {

std::vector<std::string> findings() {
  std::vector<std::string> names;
  for (auto const& entry : std::filesystem::directory_iterator(FINDINGS)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Finding : public testing::TestWithParam<std::string> {};

TEST_P(Finding, RunsClean) {
  std::ifstream file(std::filesystem::path(FINDINGS) / GetParam(), std::ios::binary);
  std::vector<unsigned char> const input(std::istreambuf_iterator<char>(file), {});
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Fuzzer, Finding, testing::ValuesIn(findings()), [](auto const& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
