/*
 * Rebuilds the local reminder series once per service creation. The start time is read once into
 * now_, and every due time is counted from it, so now_ must be set before anything is scheduled.
 * Clearing and scheduling run inside one batch.
 */
#include "services/NotificationManager.h"

#include <ctime>

#include "engine/localization.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/wall_clock.h"
#include "services/LumNative.h"

const std::vector<int>& NotificationManager::DayOffsets() {
  static const std::vector<int> kDays = {1, 3, 5, 7, 14, 21, 28, 45, 60};
  return kDays;
}

void NotificationManager::OnServiceCreated() {
  now_ = eng::WallClock::NowUnixSeconds();
  local_ = std::make_unique<LocalNotificationSdk>(LumNative::DataFolder());
  // Comes before the clearing below, while reminders from an earlier start are still stored.
  local_->ReportDue(now_);

  push_.onTokenReceived = [](const std::string&) { eng::LogError("Received Registration Token: "); };
  push_.onMessageReceived = [](const std::string& sender) {
    eng::LogError("Received a new message from: " + sender);
  };
  push_.Register();

  // The fresh series replaces the stored one in one rewrite of the file.
  local_->BeginBatch();
  ClearAllNotifications();
  SetLocalNotifications();
  local_->EndBatch();
}

void NotificationManager::ClearAllNotifications() { local_->CancelAll(); }

void NotificationManager::SetLocalNotifications() {
  const std::vector<std::string> messages = {eng::Loc().Get("Push_Desc1")};
  // A one-entry list needs no draw, which keeps the game's seeded sequence as it was.
  auto pick = [&messages] {
    if (messages.size() == 1) return messages[0];
    return messages[static_cast<size_t>(eng::Rng().Range(0, static_cast<int>(messages.size())))];
  };

  const std::time_t inTwoHours = static_cast<std::time_t>(now_ + kTwoHours);
  std::tm local{};
  localtime_r(&inTwoHours, &local);
  // Accepts local due times from 10:00 to 21:59. A start at 08:00 gives 10:00 and is scheduled; a
  // start at 20:00 gives 22:00 and is skipped.
  if (local.tm_hour > 9 && local.tm_hour <= 21) ScheduleLocalNotification(kTwoHours, pick());
  // Day reminders have no hour check: offset 3 is 259200 seconds after the start, whatever the
  // time of day.
  for (int day : DayOffsets()) ScheduleLocalNotification(static_cast<int64_t>(day) * 24 * 3600, pick());
}

void NotificationManager::ScheduleLocalNotification(int64_t delaySeconds, const std::string& message) {
  LocalNotification n;
  n.dueUnixSeconds = now_ + delaySeconds;
  n.title = eng::Loc().Get("App_Name");
  n.message = message;
  n.smallIcon = "Diamond";
  n.smallIconColor = "#FFFFFF";
  n.largeIcon = "app_icon";
  n.silent = true;
  local_->Schedule(n);
}
