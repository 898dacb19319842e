#pragma once
// The app log: every line goes to stderr (when echo is on), to the log file in the data folder
// (when one is set) and to an in-memory list that the automation console drains.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class LogLevel { Info, Warning, Error };

// A logged message is kept on one line: control characters are escaped ("\n" as the two
// characters \ and n) and the text past this many bytes is cut with a note of its length.
constexpr size_t kMaxLineBytes = 2048;

void Log(LogLevel level, std::string_view message);
inline void LogInfo(std::string_view message) { Log(LogLevel::Info, message); }
inline void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
inline void LogError(std::string_view message) { Log(LogLevel::Error, message); }

// With VOLTARA_STARTUP_TRACE set in the environment, logs "Start-up step STEP at unix time T"
// (wall clock, microseconds), which scripts/bench_window.sh lines up against the time of exec to
// show where a start goes. Without it, does nothing.
void LogStartupStep(std::string_view step);

namespace logsink {
// Appends lines to this file from now on; an empty path stops writing to a file.
void SetFile(const std::string& path);
// Whether lines are also written to stderr (on by default; the console turns it off).
void SetEcho(bool echo);
// The lines logged since the last call, oldest first ("[E] message" form).
std::vector<std::string> TakeRecent();
// Every line kept since start (bounded); tests read it without draining.
const std::vector<std::string>& All();
void Clear();
}  // namespace logsink

}  // namespace eng
