// The inputs kept from fuzzing each reader of outside input (fuzz/corpus/<harness>/), replayed
// through the fuzzers' own entries: none may crash, trip a sanitizer or break a reader's promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

namespace {

using Entry = std::function<void(const uint8_t*, size_t)>;

// Every input kept for one harness, in a fixed order.
std::vector<std::string> Inputs(const std::string& harness) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(VOLTARA_FUZZ_CORPUS) / harness))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> inputs;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

void Replay(const std::string& harness, const Entry& entry) {
  const std::vector<std::string> inputs = Inputs(harness);
  ASSERT_FALSE(inputs.empty()) << harness;
  for (const std::string& input : inputs) entry(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// The harnesses that need no state between inputs (console lines share one game; see below).
const std::map<std::string, Entry>& StatelessEntries() {
  static const std::map<std::string, Entry> entries = {
      {"saved_game", fuzz::SavedGame},         {"settings", fuzz::Settings},
      {"remote_config", fuzz::RemoteConfig},   {"server_request", fuzz::ServerRequests},
      {"server_store", fuzz::ServerStore},     {"server_answer", fuzz::ServerAnswers},
      {"stage_level", fuzz::StageLevels},      {"local_file", fuzz::LocalFiles},
  };
  return entries;
}

TEST(FuzzCorpus, EveryHarnessIsReplayed) {
  for (const char* harness : fuzz::kHarnesses) {
    const bool known = StatelessEntries().count(harness) > 0 || std::string(harness) == "console_line";
    EXPECT_TRUE(known) << harness << " has no entry in this test";
    EXPECT_TRUE(fs::is_directory(fs::path(VOLTARA_FUZZ_CORPUS) / harness)) << harness << " has no kept corpus";
  }
}

TEST(FuzzCorpus, StatelessHarnessInputs) {
  for (const auto& [harness, entry] : StatelessEntries()) {
    SCOPED_TRACE(harness);
    Replay(harness, entry);
  }
}

TEST(FuzzCorpus, ConsoleLineInputs) {
  fuzz::ConsoleLines lines;
  ASSERT_TRUE(lines.Ready());
  Replay("console_line", [&](const uint8_t* data, size_t size) { lines.Run(data, size); });
}

}  // namespace
