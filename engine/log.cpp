#include "engine/log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace eng {
namespace {
struct LogState {
  // Workers of the start (the store opening ahead) may log while the main thread does.
  std::mutex mutex;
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

// Appends `message` so that it stays one line of bounded length: control characters are written
// as escapes (a newline in outside text cannot start a forged line) and the rest past the cap is
// cut, at a character boundary, with a note of how much was left out.
void AppendOneLine(std::string& line, std::string_view message) {
  static const char kHex[] = "0123456789abcdef";
  size_t used = 0;
  for (; used < message.size(); ++used) {
    if (line.size() >= kMaxLineBytes) break;
    const unsigned char c = static_cast<unsigned char>(message[used]);
    // Never cut inside a multi-byte character: stop before its lead byte when it would not fit.
    if (c >= 0xC0 && line.size() + 4 > kMaxLineBytes) break;
    switch (c) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          line += "\\x";
          line += kHex[c >> 4];
          line += kHex[c & 0xf];
        } else {
          line += static_cast<char>(c);
        }
    }
  }
  if (used < message.size()) line += "... (" + std::to_string(message.size() - used) + " more bytes cut)";
}
}  // namespace

void Log(LogLevel level, std::string_view message) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const char* tag = level == LogLevel::Error ? "[E] " : level == LogLevel::Warning ? "[W] " : "[I] ";
  std::string line = tag;
  AppendOneLine(line, message);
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

void LogStartupStep(std::string_view step) {
  static const bool enabled = std::getenv("VOLTARA_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  const double stamp = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  char when[40];
  std::snprintf(when, sizeof when, " at unix time %.6f", stamp);
  LogInfo("Start-up step " + std::string(step) + when);
}

namespace logsink {
void SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file.is_open()) s.file.close();
  if (!path.empty()) {
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) std::fprintf(stderr, "[E] Cannot open log file %s\n", path.c_str());
  }
}
void SetEcho(bool echo) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().echo = echo;
}
std::vector<std::string> TakeRecent() {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::vector<std::string> out;
  out.swap(State().recent);
  return out;
}
const std::vector<std::string>& All() { return State().all; }
void Clear() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().recent.clear();
  State().all.clear();
}
}  // namespace logsink
}  // namespace eng
