/*
 * Turns each analytics or attribution call into one JSON object, which Write stamps with the time
 * and hands to a JsonLineFile. The SDK classes only choose the fields; when both hold the same
 * file, their lines follow each other in call order. The file is opened by the first line written.
 */
#include "platform/AnalyticsSdk.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/wall_clock.h"

namespace {
using ojson = nlohmann::ordered_json;

std::string UtcTimestamp() {
  // 1500250 microseconds give 1500 ms, split into second 1 and 500 ms: "1970-01-01T00:00:01.500Z".
  const int64_t ms = eng::WallClock::NowUnixMicros() / 1000;
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return buffer;
}

void Write(const std::shared_ptr<JsonLineFile>& file, ojson line) {
  if (!file) return;
  // ordered_json keeps insertion order, so the time ends up last on the line.
  line["time"] = UtcTimestamp();
  // Replace invalid UTF-8 rather than fail: a name is never worth losing the line.
  file->Append(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
}  // namespace

JsonLineFile::JsonLineFile(std::string path) : path_(std::move(path)) {}

void JsonLineFile::Append(const std::string& line) {
  // One failed open is final for this object: the path is not tried again.
  if (failed_) return;
  if (!out_.is_open()) {
    out_.open(path_, std::ios::app | std::ios::binary);
    if (!out_) {
      failed_ = true;
      eng::LogError("Analytics log " + path_ + " cannot be opened; analytics lines are dropped");
      return;
    }
  }
  out_ << line << '\n';
  out_.flush();
}

void DesktopAnalyticsSdk::LogEvent(const std::string& name) { Write(file_, {{"t", "event"}, {"name", name}}); }

void DesktopAnalyticsSdk::SetUserProperty(const std::string& name, const std::string& value) {
  Write(file_, {{"t", "property"}, {"name", name}, {"value", value}});
}

void DesktopAnalyticsSdk::SetCurrentScreen(const std::string& name, const std::string& screenClass) {
  Write(file_, {{"t", "screen"}, {"name", name}, {"class", screenClass}});
}

void DesktopAttributionSdk::SendEvent(const std::string& name, const std::map<std::string, std::string>& params) {
  // Starts as an object so that empty params are written as {} and not as null.
  ojson p = ojson::object();
  for (const auto& [k, v] : params) p[k] = v;
  Write(file_, {{"t", "attribution"}, {"name", name}, {"params", p}});
}
