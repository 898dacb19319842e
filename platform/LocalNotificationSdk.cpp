/*
 * Keeps the scheduled reminders in memory and mirrors them to a JSON file, which the constructor
 * reads back. Changes go through Save, which rewrites the whole list, or only marks it as pending
 * while a batch is open. No reminder is displayed: ReportDue logs those whose time has come and
 * removes them.
 */
#include "platform/LocalNotificationSdk.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "protocol/JsonInput.h"

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

LocalNotificationSdk::LocalNotificationSdk(std::string folder) : folder_(std::move(folder)) { Load(); }

// An empty folder gives an empty path, which makes Load and Save skip the disk: the schedule then
// lives in memory only.
std::string LocalNotificationSdk::FilePath() const {
  return folder_.empty() ? std::string() : (fs::path(folder_) / kFileName).string();
}

void LocalNotificationSdk::Load() {
  scheduled_.clear();
  const std::string path = FilePath();
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  auto doc = proto::ParseOutsideJson(text.str(), &why);
  if (!doc || !doc->is_array()) {
    eng::LogError("LocalNotification: " + path + " is not a schedule (" + (doc ? "not a list" : why) + "); starting empty");
    return;
  }
  for (const ojson& e : *doc) {
    // Due time, title and message are required, and a bad entry costs only itself. Each contains
    // must come before its [] because `e` is const, where [] on a missing key is undefined
    // behaviour.
    if (!e.is_object() || !e.contains("due") || !e["due"].is_number_integer() || !e.contains("title") ||
        !e["title"].is_string() || !e.contains("message") || !e["message"].is_string()) {
      eng::LogError("LocalNotification: a damaged entry in " + path + " is dropped");
      continue;
    }
    LocalNotification n;
    n.dueUnixSeconds = e["due"].get<int64_t>();
    n.title = e["title"].get<std::string>();
    n.message = e["message"].get<std::string>();
    if (e.contains("smallIcon") && e["smallIcon"].is_string()) n.smallIcon = e["smallIcon"].get<std::string>();
    if (e.contains("smallIconColor") && e["smallIconColor"].is_string()) n.smallIconColor = e["smallIconColor"].get<std::string>();
    if (e.contains("largeIcon") && e["largeIcon"].is_string()) n.largeIcon = e["largeIcon"].get<std::string>();
    // Silent unless the file holds an explicit false; a missing or non-boolean value counts as
    // true.
    n.silent = !e.contains("silent") || !e["silent"].is_boolean() || e["silent"].get<bool>();
    scheduled_.push_back(std::move(n));
  }
}

// Batches nest: from depth 2 the first call writes nothing, and the second reaches 0 and saves
// once if a change was held back. A surplus call leaves the depth at 0.
void LocalNotificationSdk::EndBatch() {
  if (batchDepth_ > 0) --batchDepth_;
  if (batchDepth_ == 0 && savePending_) Save();
}

void LocalNotificationSdk::Save() const {
  if (batchDepth_ > 0) {
    savePending_ = true;
    return;
  }
  savePending_ = false;
  const std::string path = FilePath();
  if (path.empty()) return;
  ojson list = ojson::array();
  for (const LocalNotification& n : scheduled_) {
    list.push_back({{"due", n.dueUnixSeconds},
                    {"title", n.title},
                    {"message", n.message},
                    {"smallIcon", n.smallIcon},
                    {"smallIconColor", n.smallIconColor},
                    {"largeIcon", n.largeIcon},
                    {"silent", n.silent}});
  }
  // Written beside the real file and then renamed over it, so a failed write leaves the previous
  // schedule intact.
  const std::string tmp = path + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << list.dump(2) << '\n';
    out.flush();
    if (!out) {
      eng::LogError("LocalNotification: cannot write " + tmp);
      return;
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) eng::LogError("LocalNotification: cannot replace " + path + ": " + ec.message());
}

int LocalNotificationSdk::ReportDue(int64_t nowUnixSeconds) {
  int due = 0;
  std::vector<LocalNotification> left;
  for (LocalNotification& n : scheduled_) {
    // The bound is inclusive: at time 100 a reminder due at 100 is reported and one due at 101
    // stays. Reported ones leave the list, so a later call does not repeat them.
    if (n.dueUnixSeconds <= nowUnixSeconds) {
      ++due;
      eng::LogError("LocalNotification: the reminder \"" + n.title + ": " + n.message + "\" due at " +
                    std::to_string(n.dueUnixSeconds) + " would have been shown");
    } else {
      left.push_back(std::move(n));
    }
  }
  scheduled_ = std::move(left);
  if (due > 0) Save();
  return due;
}

void LocalNotificationSdk::Schedule(const LocalNotification& notification) {
  // Duplicates are kept: scheduling the same reminder twice gives two entries.
  scheduled_.push_back(notification);
  Save();
}

void LocalNotificationSdk::CancelAll() {
  scheduled_.clear();
  // Writes an empty list, so the cancelled reminders do not return at the next Load.
  Save();
}
