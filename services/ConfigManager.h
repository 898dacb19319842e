#pragma once
// The tuning values operators change without an app update. The fields hold built-in defaults
// from the start; one fetch per app run (started when the service is created) overwrites the
// three remote ones. Consumers read the fields at any time; the start-up sequence waits for
// InitAsync so that the title screen and the games see the final values.
//
// The service behind it is the remote-configuration stand-in (platform/RemoteConfigSdk.h) reading
// the file chosen with UseFile before the service is created: the app passes `--remote-config
// FILE` in the console and `<data folder>/remote_config.json` in a window. No file: defaults.
#include <memory>
#include <string>

#include "engine/task.h"
#include "platform/RemoteConfigSdk.h"
#include "shell/LumSingleton.h"

class ConfigManager : public LumSingleton<ConfigManager> {
 public:
  static constexpr const char* KEY_REVIEW_POPUP_ID = "REVIEW_POPUP_ID";
  static constexpr const char* KEY_REVIEW_POPUP_LEVEL = "REVIEW_POPUP_LEVEL";
  static constexpr const char* KEY_FAST_MERGE_ENABLED = "FAST_MERGE_ENABLED";

  // Remote values (defaults until the fetch completes).
  int REVIEW_POPUP_ID = 1;
  int REVIEW_POPUP_LEVEL = 5;
  bool FAST_MERGE_ENABLED = false;
  // Never fetched: the "testGroup" of the stage play log.
  std::string AB_GROUP = "Default";

  // Chooses the stand-in's file for the next service created (empty: no file, defaults).
  static void UseFile(const std::string& path);
  // Hands the next service created its remote-configuration service (tests).
  static void UseSdk(std::unique_ptr<RemoteConfigSdk> sdk);

  // Completes once the fetch sequence has ended (also when it failed). The sequence itself runs
  // once, on this service's object; every caller waits for that same run.
  eng::Task InitAsync();
  bool IsFetchDone() const { return fetchDone_; }
  // Copies the service's current values of the three remote keys into the fields.
  void FetchValues();

 protected:
  void OnServiceCreated() override;

 private:
  eng::Task coFetch();
  // Copies the service's value of `key`, read as a 64-bit number, narrowed into `field`; a number
  // outside the 64-bit range (1e300, an endless digit string) is logged and leaves the field as is.
  void ReadInt(const char* key, int& field);

  std::unique_ptr<RemoteConfigSdk> sdk_;
  bool fetchStarted_ = false;
  bool fetchDone_ = false;
};
