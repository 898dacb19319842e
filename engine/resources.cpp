/*
 * Turns relative resource paths into files by walking an ordered list of root folders.
 * ResolveFile, LoadText and List check the path before touching the disk, and LoadText finds its
 * file through ResolveFile while List scans the folders itself. No results are cached, so a change
 * of roots takes effect on the next call. roots_ has no lock, so it must not be changed while
 * another thread is searching.
 */
#include "engine/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "engine/log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {
bool CheckPath(std::string_view path, bool allowEmpty) {
  if (Resources::IsSafePath(path, allowEmpty)) return true;
  LogError("Resources: rejected path \"" + std::string(path) + "\"");
  return false;
}

// Normalising is purely textual, so symbolic links stay unresolved. If the absolute path cannot be
// found, the path is returned as given, only normalised.
std::string Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}
}  // namespace

Resources::Resources() { ResetRoots(); }

void Resources::SetRoots(std::vector<std::string> roots) { roots_ = std::move(roots); }

// The roots are fixed at build time; with neither macro defined the list is empty and lookups find
// nothing.
void Resources::ResetRoots() {
  roots_.clear();
#ifdef VOLTARA_GENERATED_ASSETS
  roots_.push_back(VOLTARA_GENERATED_ASSETS);
#endif
#ifdef VOLTARA_SOURCE_ASSETS
  roots_.push_back(VOLTARA_SOURCE_ASSETS);
#endif
}

bool Resources::IsSafePath(std::string_view path, bool allowEmpty) {
  if (path.empty()) return allowEmpty;
  if (path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  // Only a whole part equal to ".." is refused: "a/.." splits into "a" and ".." and fails, while
  // "a..b" passes. The <= lets a trailing slash end in one empty part.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> Resources::ResolveFile(const std::string& path,
                                                  const std::vector<std::string>& extensions) const {
  if (!CheckPath(path, false)) return std::nullopt;
  static const std::vector<std::string> kExact = {""};
  const std::vector<std::string>& tried = extensions.empty() ? kExact : extensions;
  for (const std::string& root : roots_) {
    for (const std::string& extension : tried) {
      const std::string relative = path + extension;
      // The joined name needs its own check, since "a/." and the extension "." each pass but
      // together make "a/..". A rejection ends the whole search.
      if (!CheckPath(relative, false)) return std::nullopt;
      const fs::path candidate = fs::path(root) / relative;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return Absolute(candidate);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path) const {
  const auto file = ResolveFile(path, {".txt", ".json", ""});
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) {
    LogError("Resources: cannot read " + *file);
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

std::vector<ResourceEntry> Resources::List(const std::string& folder, const std::string& extension) const {
  std::vector<ResourceEntry> entries;
  if (!CheckPath(folder, true) || (!extension.empty() && !CheckPath(extension, false))) return entries;
  std::set<std::string> seen;
  for (const std::string& root : roots_) {
    std::error_code ec;
    const fs::path dir = fs::path(root) / folder;
    if (!fs::is_directory(dir, ec)) continue;
    // An error while stepping ends the scan of this root but keeps the entries found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      const std::string file = it->path().filename().string();
      std::string name;
      if (extension.empty()) {
        name = it->path().stem().string();
      } else {
        // With ".json", "level_7.json" gives "level_7"; the <= skips a file called just ".json",
        // whose name would be empty.
        if (file.size() <= extension.size() || file.compare(file.size() - extension.size(), extension.size(), extension) != 0)
          continue;
        name = file.substr(0, file.size() - extension.size());
      }
      if (seen.insert(name).second) entries.push_back({name, Absolute(it->path())});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) { return a.name < b.name; });
  return entries;
}

Resources& Res() {
  static Resources resources;
  return resources;
}

}  // namespace eng
