// Harnesses for files the game reads from its data and resource folders: the localisation tables,
// the sprite manifest, the player's store and the stored schedule of local notifications.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>

#include "engine/kv_store.h"
#include "engine/localization.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/sprite.h"
#include "fuzz/FuzzTargets.h"
#include "platform/LocalNotificationSdk.h"

namespace fuzz {
namespace {

const std::filesystem::path& Folder() {
  static const ScratchFolder scratch("voltara-fuzz-files");
  static const std::filesystem::path folder = scratch.Path();
  return folder;
}

void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Same(const LocalNotification& a, const LocalNotification& b) {
  return a.dueUnixSeconds == b.dueUnixSeconds && a.title == b.title && a.message == b.message &&
         a.smallIcon == b.smallIcon && a.smallIconColor == b.smallIconColor && a.largeIcon == b.largeIcon &&
         a.silent == b.silent;
}

}  // namespace

ScratchFolder::ScratchFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) Broken("no temporary folder", pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void LocalFiles(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (Pick(data[0], 4)) {
    case 0: {
      // A localisation table: a damaged file is refused and leaves the table usable.
      const std::filesystem::path path = Folder() / "table.json";
      Write(path, text);
      eng::Localization table;
      table.SetLanguage("Korean");
      if (table.LoadFile(path.string())) {
        (void)table.Get("Play");
        (void)table.Get("");
      }
      break;
    }
    case 2: {
      // The sprite manifest: sizes and borders of the pictures, and the stand-in drawn for a
      // picture that is missing.
      std::filesystem::create_directories(Folder() / "Sprites");
      Write(Folder() / "Sprites" / "sprites.json", text);
      const std::vector<std::string> roots = eng::Res().Roots();
      eng::Res().SetRoots({Folder().string()});
      eng::ClearSpriteCache();
      for (const char* name : {"Sprites/a", "Sprites/UI/panel"}) {
        std::shared_ptr<eng::Sprite> sprite = eng::LoadSprite(name);
        if (!sprite || !sprite->Surface()) Broken("a sprite without pixels", name);
      }
      eng::ClearSpriteCache();
      eng::Res().SetRoots(roots);
      break;
    }
    case 3: {
      // The player's store (prefs.db): a damaged file is moved aside and a fresh store starts;
      // what an opened store holds is what it holds when opened again.
      const std::filesystem::path folder = Folder() / "store";
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      std::filesystem::create_directories(folder);
      Write(folder / "prefs.db", text);
      std::map<std::string, std::variant<int, std::string>> first, second;
      {
        eng::KvStore store;
        store.Open(folder.string());
        for (const std::string& key : store.Keys()) first[key] = store.FindAny(key).value();
        store.SetInt("FUZZ_WRITTEN", 1);
      }
      eng::KvStore again;
      again.Open(folder.string());
      for (const std::string& key : again.Keys()) second[key] = again.FindAny(key).value();
      first["FUZZ_WRITTEN"] = 1;
      if (first != second) {
        std::string detail = std::to_string(first.size()) + " values, then " + std::to_string(second.size());
        for (const std::string& line : eng::logsink::TakeRecent()) detail += "\n" + line;
        Broken("the store holds other values when opened again", detail);
      }
      break;
    }
    default: {
      // The stored notification schedule: what is kept after the due ones are dropped reads back
      // as the same schedule.
      const std::filesystem::path folder = Folder() / "notifications";
      std::filesystem::create_directories(folder);
      Write(folder / LocalNotificationSdk::kFileName, text);
      LocalNotificationSdk sdk(folder.string());
      sdk.ReportDue(1000);
      sdk.Schedule(LocalNotification{2000000000, "Title", "Message", "Diamond", "#FFFFFF", "app_icon", true});
      LocalNotificationSdk again(folder.string());
      const auto& a = sdk.Scheduled();
      const auto& b = again.Scheduled();
      if (a.size() != b.size()) Broken("the notification schedule changes on the way back", text);
      for (size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) Broken("a notification changes on the way back", text);
      }
      break;
    }
  }
  eng::logsink::Clear();
}

}  // namespace fuzz
