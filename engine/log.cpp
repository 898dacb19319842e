#include "engine/log.h"

#include <cstdio>
#include <fstream>

namespace eng {
namespace {
struct LogState {
  std::ofstream file;
  bool echo = true;
  std::vector<std::string> recent;
  std::vector<std::string> all;
};
LogState& State() {
  static LogState state;
  return state;
}
constexpr size_t kMaxKept = 20000;
}  // namespace

void Log(LogLevel level, std::string_view message) {
  LogState& s = State();
  const char* tag = level == LogLevel::Error ? "[E] " : level == LogLevel::Warning ? "[W] " : "[I] ";
  std::string line = std::string(tag) + std::string(message);
  if (s.echo) std::fprintf(stderr, "%s\n", line.c_str());
  if (s.file.is_open()) {
    s.file << line << '\n';
    s.file.flush();
  }
  if (s.recent.size() >= kMaxKept) s.recent.erase(s.recent.begin(), s.recent.begin() + kMaxKept / 2);
  if (s.all.size() >= kMaxKept) s.all.erase(s.all.begin(), s.all.begin() + kMaxKept / 2);
  s.recent.push_back(line);
  s.all.push_back(std::move(line));
}

namespace logsink {
void SetFile(const std::string& path) {
  LogState& s = State();
  if (s.file.is_open()) s.file.close();
  if (!path.empty()) {
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) std::fprintf(stderr, "[E] Cannot open log file %s\n", path.c_str());
  }
}
void SetEcho(bool echo) { State().echo = echo; }
std::vector<std::string> TakeRecent() {
  std::vector<std::string> out;
  out.swap(State().recent);
  return out;
}
const std::vector<std::string>& All() { return State().all; }
void Clear() {
  State().recent.clear();
  State().all.clear();
}
}  // namespace logsink
}  // namespace eng
