#pragma once
// What the game may ask about the device and the app. Every field is public so tests (and the
// automation console) can override it; Detect fills the defaults from the environment.
#include <string>
#include <string_view>

namespace eng {

// A rectangle in screen pixels, origin at the top left.
struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

class DeviceInfo {
 public:
  DeviceInfo() { Detect(); }

  // Resets every field to what the environment says: the app's version, the locale from LC_ALL,
  // LC_MESSAGES or LANG (the first one set), the model from uname, a full-window safe area.
  // The unique id is left as it is.
  void Detect();
  // Reads the id kept in dataFolder/device_id, or makes a new random one and keeps it there.
  // When the file cannot be written the id still holds for this run (logged).
  void LoadUniqueId(const std::string& dataFolder);
  // Sets the screen size and makes the whole screen the safe area.
  void SetScreenSize(int width, int height);

  // Whether the machine has a network to reach beyond itself: some interface other than loopback
  // is up and running with an address. A window asks this; the console decides by --offline.
  static bool DetectNetwork();

  // "ko…" is "Korean", everything else "English".
  static std::string LanguageFromLocale(std::string_view locale);
  // "en_US.UTF-8" is "US"; without a country, "KR" for Korean and "US" otherwise.
  static std::string CountryFromLocale(std::string_view locale);

  std::string appVersion;
  std::string appId = "com.voltara.game";
  std::string systemLanguage = "English";
  std::string model;
  std::string localeCountry = "US";
  std::string uniqueId;  // 32 lower-case hex digits once loaded
  bool reachable = true;
  float screenDpi = 160.0f;
  int screenWidth = 750;
  int screenHeight = 1334;
  ScreenRect safeArea{0.0f, 0.0f, 750.0f, 1334.0f};
  std::string groupSeparator = ",";  // between groups of three digits in "N0" numbers
  int systemMemoryMB = 0;            // the machine's memory in MiB
};

// The app's device.
DeviceInfo& Device();

}  // namespace eng
