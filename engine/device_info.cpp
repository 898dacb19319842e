/*
 * Fills one shared record of device facts that the rest of the program reads and may override. The
 * first call of Device() builds it, and its constructor runs Detect; the unique id stays empty
 * until LoadUniqueId is called with a folder. Calling Detect again discards overrides of the other
 * fields but keeps that id. The locale string feeds both the language and the country, so the two
 * come from the same variable.
 */
#include "engine/device_info.h"

#include <SDL_cpuinfo.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "engine/log.h"

#ifndef VOLTARA_VERSION
#define VOLTARA_VERSION "0.0.0"
#endif

namespace eng {
namespace {
constexpr const char* kIdFile = "device_id";
constexpr size_t kIdBytes = 16;

std::string LocaleFromEnvironment() {
  // A variable that is set but empty counts as unset: with LC_ALL="" and LANG="ko_KR.UTF-8" the
  // answer is "ko_KR.UTF-8".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return std::string();
}

bool IsValidId(const std::string& id) {
  // Two digits per byte make 32 characters. Upper-case digits fail too, since NewId writes only
  // lower case.
  if (id.size() != kIdBytes * 2) return false;
  for (char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  return true;
}

std::string NewId() {
  // The kernel's generator: as strong as OpenSSL's, which seeds from it, without starting
  // OpenSSL's random machinery (a few milliseconds of a first start).
  unsigned char bytes[kIdBytes];
  if (getentropy(bytes, sizeof(bytes)) != 0) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first, and leading zeros are kept: byte 0x0a becomes "0a", so the length is always
    // what IsValidId expects.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}
}  // namespace

void DeviceInfo::Detect() {
  appVersion = VOLTARA_VERSION;
  appId = "com.voltara.game";
  const std::string locale = LocaleFromEnvironment();
  systemLanguage = LanguageFromLocale(locale);
  localeCountry = CountryFromLocale(locale);
  utsname names{};
  model = uname(&names) == 0 ? std::string(names.sysname) + " " + names.machine : "Desktop";
  reachable = true;
  screenDpi = 160.0f;
  // Going through the setter resets the safe area along with the size.
  SetScreenSize(750, 1334);
  groupSeparator = ",";
  systemMemoryMB = SDL_GetSystemRAM();
}

bool DeviceInfo::DetectNetwork() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return true;  // cannot tell: let requests try and fail on their own
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // getifaddrs may list an interface with a null address, which must be skipped before its
    // family is read below.
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING)) continue;
    // Link-layer entries do not count, only IPv4 and IPv6 addresses.
    found = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return found;
}

void DeviceInfo::SetScreenSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
  safeArea = ScreenRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

std::string DeviceInfo::LanguageFromLocale(std::string_view locale) {
  if (locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'k' &&
      std::tolower(static_cast<unsigned char>(locale[1])) == 'o')
    return "Korean";
  return "English";
}

std::string DeviceInfo::CountryFromLocale(std::string_view locale) {
  // language[_COUNTRY][.codeset][@modifier]
  const size_t end = locale.find_first_of(".@");
  // The codeset goes first, or the dash in "C.UTF-8" would be taken for a separator and give "8";
  // cut to "C", it falls through to "US". "ko-kr" gives "KR".
  const std::string_view name = locale.substr(0, end);
  const size_t underscore = name.find_first_of("_-");
  if (underscore != std::string_view::npos && underscore + 1 < name.size()) {
    std::string country(name.substr(underscore + 1));
    for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return country;
  }
  return LanguageFromLocale(locale) == "Korean" ? "KR" : "US";
}

void DeviceInfo::LoadUniqueId(const std::string& dataFolder) {
  const std::filesystem::path path = std::filesystem::path(dataFolder) / kIdFile;
  {
    std::ifstream in(path);
    std::string stored;
    // Reading one word drops the trailing newline. A missing, empty or malformed file falls
    // through to a new id.
    if (in >> stored && IsValidId(stored)) {
      uniqueId = stored;
      return;
    }
  }
  uniqueId = NewId();
  // Written beside and renamed into place, so a crash never leaves half an id behind.
  std::error_code ec;
  std::filesystem::create_directories(dataFolder, ec);
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << uniqueId << '\n';
    // Closing flushes the buffer, so a failed write shows in the stream's state before the rename
    // is allowed.
    out.close();
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  if (!ec) std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    LogError("DeviceInfo: cannot save the device id in " + path.string() + "; it holds for this run only");
  }
}

DeviceInfo& Device() {
  static DeviceInfo device;
  return device;
}

}  // namespace eng
