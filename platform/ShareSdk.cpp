/*
 * Shares text through the clipboard and keeps a shared picture in the data folder. The last share
 * is recorded in last_: text and count are updated first, the image path only once the picture is
 * in place, so it stays empty after a failure.
 */
#include "platform/ShareSdk.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "engine/log.h"

namespace fs = std::filesystem;

void DesktopShareSdk::ToClipboard(const std::string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;  // headless: nothing to copy to
  if (SDL_SetClipboardText(text.c_str()) != 0) eng::LogError(std::string("Share: clipboard failed: ") + SDL_GetError());
}

void DesktopShareSdk::ShareText(const std::string& text) {
  ToClipboard(text);
  last_.text = text;
  last_.imagePath.clear();
  ++last_.count;
  eng::LogInfo("Share: text copied to the clipboard");
}

void DesktopShareSdk::ShareImage(const std::string& text, const std::string& imagePath) {
  ToClipboard(text);
  last_.text = text;
  last_.imagePath.clear();
  ++last_.count;
  if (dataFolder_.empty()) {
    eng::LogError("Share: no data folder to keep the picture in");
    return;
  }
  // The kept copy has a name of our own; the source path only ever is read.
  const fs::path kept = fs::path(dataFolder_) / kSharedImageName;
  std::error_code ec;
  if (!fs::is_regular_file(imagePath, ec)) {
    eng::LogError("Share: no picture at " + imagePath);
    return;
  }
  // The kept picture may itself be shared again, and then there is nothing to copy.
  if (!fs::equivalent(imagePath, kept, ec)) {
    const fs::path temp = fs::path(dataFolder_) / "shared_image.jpg.tmp";
    fs::copy_file(imagePath, temp, fs::copy_options::overwrite_existing, ec);
    // Renaming a finished copy means a failed copy leaves the previous picture untouched.
    if (!ec) fs::rename(temp, kept, ec);
    if (ec) {
      eng::LogError("Share: cannot keep the picture: " + ec.message());
      // Overwrites the error code, so the message is logged first.
      fs::remove(temp, ec);
      return;
    }
  }
  last_.imagePath = kept.string();
  eng::LogInfo("Share: picture kept at " + last_.imagePath);
}
