/*
 * Checks how device information is derived from locale names and environment variables, and how a
 * device id is stored in a folder and read again. The locale tests change process-wide variables
 * through ScopedEnv, which puts them back in its destructor, so its scope decides which settings a
 * new DeviceInfo sees. The id tests build several DeviceInfo objects over one folder, so what the
 * first keeps must reach the next through the file system.
 */
#include "engine/device_info.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

// Temporary folders of this file carry their own name prefix.
class TestFolder : public TempFolder {
 public:
  TestFolder() : TempFolder("voltara_device") {}
};


// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name pointer is kept without a copy, so it must outlive the object, as string literals do.
  // The old value is copied because setenv may invalidate what getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty means the variable was unset before, which differs from being set to an empty string;
  // the destructor picks setenv or unsetenv by it.
  std::optional<std::string> old_;
};

TEST(DeviceInfoLocale, LanguageAndCountryFromLocaleNames) {
  // Language and country fall back independently: sr_RS@latin becomes English but keeps RS, while
  // a bare ko gets KR.
  const struct {
    const char* locale;
    const char* language;
    const char* country;
  } cases[] = {
      {"en_US.UTF-8", "English", "US"}, {"ko_KR.UTF-8", "Korean", "KR"}, {"ko", "Korean", "KR"},
      {"KO_kr", "Korean", "KR"},        {"en_GB", "English", "GB"},      {"sr_RS@latin", "English", "RS"},
      {"C.UTF-8", "English", "US"},     {"POSIX", "English", "US"},      {"", "English", "US"},
      {"de_DE.ISO-8859-1", "English", "DE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eng::DeviceInfo::LanguageFromLocale(c.locale), c.language) << c.locale;
    EXPECT_EQ(eng::DeviceInfo::CountryFromLocale(c.locale), c.country) << c.locale;
  }
}

TEST(DeviceInfoLocale, DetectPrefersLcAllOverLang) {
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "en_US.UTF-8");
  {
    ScopedEnv all("LC_ALL", "ko_KR.UTF-8");
    eng::DeviceInfo device;
    EXPECT_EQ(device.systemLanguage, "Korean");
    EXPECT_EQ(device.localeCountry, "KR");
  }
  // The inner object has just put back the LC_ALL of the host, which may be set, so it is cleared
  // before LANG can decide.
  ScopedEnv all("LC_ALL", nullptr);
  eng::DeviceInfo device;
  EXPECT_EQ(device.systemLanguage, "English");
  EXPECT_EQ(device.localeCountry, "US");
  EXPECT_EQ(device.appId, "com.voltara.game");
  EXPECT_EQ(device.appVersion, VOLTARA_VERSION);
  EXPECT_FALSE(device.model.empty());
  EXPECT_EQ(device.groupSeparator, ",");
  EXPECT_FLOAT_EQ(device.screenDpi, 160.0f);

  device.SetScreenSize(1080, 1920);
  EXPECT_FLOAT_EQ(device.safeArea.w, 1080.0f);
  EXPECT_FLOAT_EQ(device.safeArea.h, 1920.0f);
}

TEST(DeviceInfoId, UniqueIdIsMadeOnceAndKept) {
  TestFolder dir;
  const std::string folder = dir.path() + "/data";
  eng::DeviceInfo first;
  first.LoadUniqueId(folder);
  EXPECT_EQ(first.uniqueId.size(), 32u);
  EXPECT_EQ(first.uniqueId.find_first_not_of("0123456789abcdef"), std::string::npos);

  eng::DeviceInfo again;
  again.LoadUniqueId(folder);
  EXPECT_EQ(again.uniqueId, first.uniqueId);

  TestFolder other;
  eng::DeviceInfo elsewhere;
  elsewhere.LoadUniqueId(other.path());
  EXPECT_NE(elsewhere.uniqueId, first.uniqueId);

  // A damaged file is replaced by a fresh id, which is then kept.
  std::ofstream(fs::path(folder) / "device_id") << "not-an-id";
  eng::DeviceInfo repaired;
  repaired.LoadUniqueId(folder);
  EXPECT_EQ(repaired.uniqueId.size(), 32u);
  EXPECT_NE(repaired.uniqueId, first.uniqueId);
  eng::DeviceInfo reread;
  reread.LoadUniqueId(folder);
  EXPECT_EQ(reread.uniqueId, repaired.uniqueId);
}

TEST(DeviceInfoId, UnwritableFolderStillGivesAnIdForTheRun) {
  TestFolder dir;
  // A regular file in the middle of the path makes the folder below it impossible to create.
  std::ofstream(fs::path(dir.path()) / "afile") << "x";
  // Drains earlier log lines, so the count of one below belongs to this device.
  eng::logsink::TakeRecent();
  eng::DeviceInfo device;
  device.LoadUniqueId(dir.path() + "/afile/sub");
  EXPECT_EQ(device.uniqueId.size(), 32u);
  const auto lines = eng::logsink::TakeRecent();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("DeviceInfo"), std::string::npos);
}

}  // namespace
