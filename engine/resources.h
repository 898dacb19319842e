#pragma once
// Read-only content by resource path ("Levels/level_7", "Localization/engine.json"), searched in a
// list of root folders, first root first. Paths are relative and use '/': a path with "..", an
// absolute path or a backslash is rejected (logged, empty result), so no path can leave the roots.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct ResourceEntry {
  std::string name;  // file name without the extension
  std::string path;  // absolute file path
};

class Resources {
 public:
  // Starts with the default roots: the generated content of the build, then the repo's content.
  Resources();

  void SetRoots(std::vector<std::string> roots);
  void ResetRoots();
  const std::vector<std::string>& Roots() const { return roots_; }

  // The text of path + ".txt", path + ".json" or path itself, in that order, in the first root
  // that has one. A leading UTF-8 byte order mark is dropped.
  std::optional<std::string> LoadText(const std::string& path) const;
  // The absolute path of the first existing file path + extension, trying every extension ("" is
  // the exact name) in each root before the next root. No extensions means the exact name.
  std::optional<std::string> ResolveFile(const std::string& path, const std::vector<std::string>& extensions) const;
  // The files of one folder (not its sub-folders) ending in extension ("" for every file), merged
  // over the roots (a name in an earlier root hides the same name in a later one), sorted by name.
  std::vector<ResourceEntry> List(const std::string& folder, const std::string& extension) const;

  // Relative, '/'-separated, without ".." parts or backslashes. An empty path is safe only as a
  // folder (the roots themselves).
  static bool IsSafePath(std::string_view path, bool allowEmpty = false);

 private:
  std::vector<std::string> roots_;
};

// The app's resources.
Resources& Res();

}  // namespace eng
