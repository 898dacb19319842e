/*
 * Wraps operating system requests behind one service: device facts, JPEG files in the data folder,
 * sharing, links and the review flow. The folder and the review outcome live in function-local
 * statics, so they can be set before the service exists; EnsureSdks reads them when it creates the
 * share and review objects. Failures are logged and come back as an empty string or a false
 * callback.
 */
#include "services/LumNative.h"

#include <SDL.h>
#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "engine/device_info.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace {
std::string& Folder() {
  static std::string folder;
  return folder;
}
StandInReviewSdk::Outcome& PendingReviewOutcome() {
  static StandInReviewSdk::Outcome outcome = StandInReviewSdk::Outcome::Success;
  return outcome;
}

// With '.' and '/' excluded, a name can neither leave the data folder nor bring its own extension:
// "shot_1" passes, "../x" and "a.b" do not. The limit is 64 characters.
bool IsSafeFileName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Writes the bytes next to the target and renames them over it, so a reader never sees half a file.
bool WriteFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename below moves the file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so a write error shows in the stream's state before the old
    // file is replaced.
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  // The temporary file sits in the target's folder, so the rename stays on one file system. If it
  // fails, the error code reports it without an exception, and the temporary file is removed.
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}
}  // namespace

void LumNative::SetDataFolder(const std::string& dir) {
  Folder() = dir;
  // The existing share object was built with the earlier folder, so it is replaced. Without an
  // instance, EnsureSdks picks up the new folder later.
  if (HasInstance()) Instance()->share_ = std::make_unique<DesktopShareSdk>(dir);
}

const std::string& LumNative::DataFolder() { return Folder(); }

bool LumNative::SetReviewOutcome(const std::string& outcome) {
  std::optional<StandInReviewSdk::Outcome> parsed = StandInReviewSdk::ParseOutcome(outcome);
  if (!parsed) return false;
  PendingReviewOutcome() = *parsed;
  // Updates a live service at once; the stored value above serves one created later.
  if (HasInstance()) Instance()->ReviewStandIn().SetOutcome(*parsed);
  return true;
}

void LumNative::OnServiceCreated() { EnsureSdks(); }

// Creates only what is missing, so repeated calls keep the existing objects and their state.
void LumNative::EnsureSdks() {
  if (!share_) share_ = std::make_unique<DesktopShareSdk>(Folder());
  if (!review_) {
    review_ = std::make_unique<StandInReviewSdk>();
    review_->SetOutcome(PendingReviewOutcome());
  }
}

std::string LumNative::OSVersion() const {
  utsname info{};
  if (uname(&info) != 0) {
    eng::LogError("LumNative: cannot read the OS release");
    return {};
  }
  return info.release;
}

std::string LumNative::UserLocaleCountryCode() const { return eng::Device().localeCountry; }

std::string LumNative::ImagePath(const std::string& name) const {
  if (!IsSafeFileName(name) || Folder().empty()) return {};
  return (fs::path(Folder()) / (name + ".jpg")).string();
}

std::string LumNative::SaveImage(const eng::Image& texture, const std::string& name) {
  if (!IsSafeFileName(name)) {
    eng::LogError("LumNative::SaveImage: refused the file name \"" + name + "\"");
    return {};
  }
  if (Folder().empty()) {
    eng::LogError("LumNative::SaveImage: no data folder");
    return {};
  }
  std::vector<uint8_t> jpeg = texture.EncodeJpeg();
  if (jpeg.empty()) {
    eng::LogError("LumNative::SaveImage: the picture could not be encoded");
    return {};
  }
  const fs::path path = ImagePath(name);
  if (!WriteFileAtomically(path, jpeg)) {
    eng::LogError("LumNative::SaveImage: cannot write " + path.string());
    return {};
  }
  return path.string();
}

void LumNative::ShareTextNative(const std::string& text) {
  EnsureSdks();
  share_->ShareText(text);
}

void LumNative::ShareImageNative(const std::string& text, const std::string& path) {
  EnsureSdks();
  share_->ShareImage(text, path);
}

void LumNative::OpenUrl(const std::string& url) {
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    eng::LogError("LumNative: refused to open a link that is not http(s)");
    return;
  }
  lastUrl_ = url;
  // Without SDL video, as in a console run, the link is only remembered in lastUrl_. SDL_OpenURL
  // returns 0 on success.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_OpenURL(url.c_str()) != 0) {
    eng::LogError(std::string("LumNative: cannot open the link: ") + SDL_GetError());
  }
}

void LumNative::ShowNativeReview(std::function<void(bool)> callback) {
  EnsureSdks();
  StartTask(coShowNativeReview(std::move(callback)));
}

// Runs two steps in order, request then launch, each waiting for its own Answer. A failed step
// ends the flow, and each ending calls the callback once if there is one.
eng::Task LumNative::coShowNativeReview(std::function<void(bool)> callback) {
  struct Answer {
    bool done = false, ok = false;
    int error = 0;
  };
  eng::LogError("In App Review Flow 1");
  // The waits read the answers through plain pointers: GCC 12 destroys the temporaries of a
  // co_await expression twice, so nothing with a destructor may be captured there.
  auto request = std::make_shared<Answer>();
  const Answer* requestSeen = request.get();
  // The callback shares ownership of the answer, so it can still write there if the task has
  // ended. done is set together with the result, so the wait never resumes on a half-filled
  // answer.
  review_->RequestReviewFlow([request](bool ok, int error) { *request = {true, ok, error}; });
  co_await eng::WaitUntil([requestSeen] { return requestSeen->done; });

  eng::LogError("In App Review Flow 2");
  if (!request->ok) {
    // The error numbers name the step: 2 is a failed request, 1 a failed launch.
    eng::LogError("In App Review Error 2 " + std::to_string(request->error));
    if (callback) callback(false);
    co_return;
  }
  auto launch = std::make_shared<Answer>();
  const Answer* launchSeen = launch.get();
  review_->LaunchReviewFlow([launch](bool ok, int error) { *launch = {true, ok, error}; });
  co_await eng::WaitUntil([launchSeen] { return launchSeen->done; });

  eng::LogError("In App Review Flow 3");
  if (!launch->ok) {
    eng::LogError("In App Review Error 1 " + std::to_string(launch->error));
    if (callback) callback(false);
    co_return;
  }
  eng::LogError("In App Review Success");
  if (callback) callback(true);
}
