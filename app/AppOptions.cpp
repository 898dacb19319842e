/*
 * Turns the command line into an AppOptions value in one pass from left to right. Each argument is
 * matched by its exact text, and the first bad one ends the pass with an empty result and a
 * message in `error`. Options with a restricted form are checked as soon as they are read, while
 * paths and the scene name are taken as they come. A repeated option overwrites its earlier value.
 */
#include "app/AppOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

const char* UsageText() {
  return "usage: voltara [--headless] [--demo] [--script FILE] [--data-dir DIR] [--seed N]\n"
         "               [--lang English|Korean] [--offline] [--scene NAME]\n"
         "               [--remote-config FILE] [--ads reward|close-early|not-ready|fail-to-show]\n"
         "               [--settings FILE] [--server-url URL] [--window WxH]\n";
}

std::optional<AppOptions> ParseOptions(int argc, char** argv, std::string& error) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Advances the loop's own `i`, so in "--seed 7" the 7 is consumed here and never matched as an
    // option. The next argument is taken whatever it looks like: "--script --demo" names a script
    // "--demo".
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--demo") {
      o.demo = true;
      // The demo is played through the console, so it switches to headless without a separate
      // --headless.
      o.headless = true;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--script") {
      if (!value(o.script)) return std::nullopt;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--remote-config") {
      if (!value(o.remoteConfig)) return std::nullopt;
    } else if (a == "--settings") {
      if (!value(o.settings)) return std::nullopt;
    } else if (a == "--server-url") {
      if (!value(o.serverUrl)) return std::nullopt;
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      if (o.serverUrl.rfind("http://", 0) != 0 && o.serverUrl.rfind("https://", 0) != 0) {
        error = "--server-url takes an http:// or https:// address";
        return std::nullopt;
      }
    } else if (a == "--ads") {
      if (!value(o.adsMode)) return std::nullopt;
      if (o.adsMode != "reward" && o.adsMode != "close-early" && o.adsMode != "not-ready" &&
          o.adsMode != "fail-to-show") {
        error = "--ads takes reward, close-early, not-ready or fail-to-show";
        return std::nullopt;
      }
    } else if (a == "--lang") {
      if (!value(o.language)) return std::nullopt;
      if (o.language != "English" && o.language != "Korean") {
        error = "--lang takes English or Korean";
        return std::nullopt;
      }
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      // strtoull stops at the first character it cannot use, so "12x" leaves `end` on the x. Empty
      // text leaves `end` on the terminator and needs its own test.
      if (v.empty() || *end != '\0') {
        error = "--seed takes a whole number";
        return std::nullopt;
      }
      o.seed = n;
    } else if (a == "--window") {
      if (!value(v)) return std::nullopt;
      int w = 0, h = 0;
      // Both numbers must be read: "450x800" gives 2, "450" gives 1 and is refused.
      if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 100 || h < 100) {
        error = "--window takes WIDTHxHEIGHT";
        return std::nullopt;
      }
      o.windowWidth = w;
      o.windowHeight = h;
    } else {
      error = "unknown option " + std::string(a);
      return std::nullopt;
    }
  }
  return o;
}
