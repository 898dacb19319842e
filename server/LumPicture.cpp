/*
 * Loads pictures for image nodes in a coroutine. SetPicture starts coLoad at once on an active
 * object or parks it in pendingLoad_ until OnEnable. coLoad waits for a place under the shared
 * loadingCount, takes the bytes from a local file, the cache or the network, and passes them to
 * Assign, which decodes them and swaps the sprite. Finish then clears the state and runs the
 * callback. counted_ records whether this object holds a place in the count, so that whichever way
 * a load ends gives it back once.
 */
#include "server/LumPicture.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/hash.h"
#include "engine/http_client.h"
#include "engine/log.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "services/LumNative.h"

namespace fs = std::filesystem;

namespace {
std::string& CacheFolderSetting() {
  static std::string folder;
  return folder;
}

// The scheme of a url (lower-cased), or empty when it has none (a local path).
std::string SchemeOf(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (size_t i = 1; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == ':') {
      std::string scheme = url.substr(0, i);
      std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char ch) { return std::tolower(ch); });
      return scheme;
    }
    // A character no scheme may hold, met before a colon, marks a path: "pics/a.png" stops at its
    // slash.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

// Only http(s) urls with a host are fetched; every other scheme is refused.
bool IsFetchable(const std::string& url) {
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https") return false;
  const std::string rest = url.substr(scheme.size() + 1);
  if (rest.rfind("//", 0) != 0 || rest.size() <= 2 || rest[2] == '/') return false;
  // Control characters and spaces have no place in an address (curl would take some of them).
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

// Writes the whole file or nothing: a temporary file in the same folder, renamed over the target.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return false;
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  // The block above has closed the stream, so the rename moves a finished file.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}
}  // namespace

int LumPicture::loadingCount = 0;

LumPicture::LumPicture() : eng::Node("LumPicture") {}

LumPicture* LumPicture::Attach(eng::ui::Image* image) {
  if (!image) return nullptr;
  // A second Attach on the same image returns the first loader; one whose parent is another node
  // is not accepted.
  if (LumPicture* existing = image->FindComponent<LumPicture>(); existing && existing->Parent() == image)
    return existing;
  return image->Add<LumPicture>();
}

void LumPicture::OnCreated() {
  // A reading of zero or less keeps the larger limit: 512 gives 5, while 900 and 0 give 8.
  const int memory = eng::Device().systemMemoryMB;
  maxLoading = memory > 0 && memory < 900 ? 5 : 8;
}

void LumPicture::SetCacheFolder(const std::string& dir) { CacheFolderSetting() = dir; }

std::string LumPicture::CacheFolder() {
  if (!CacheFolderSetting().empty()) return CacheFolderSetting();
  const std::string& data = LumNative::DataFolder();
  return (fs::path(data.empty() ? "." : data) / "PictureCache").string();
}

LumPicture::Source LumPicture::Classify(const std::string& url) {
  if (url.empty()) return Source::Refused;
  // The fetch test comes first, so an http address without a host still has a scheme and ends as
  // Refused, not as LocalFile.
  if (IsFetchable(url)) return Source::Http;
  if (SchemeOf(url).empty()) return Source::LocalFile;
  return Source::Refused;
}

std::string LumPicture::CachePathFor(const std::string& address) {
  std::string url = address;
  url.erase(std::remove(url.begin(), url.end(), '\\'), url.end());  // as the load reads it
  if (Classify(url) != Source::Http) return {};
  const std::string name = eng::Sha256Hex(url);
  if (name.empty()) return {};
  return (fs::path(CacheFolder()) / name).string();
}

eng::ui::Image* LumPicture::Target() const { return dynamic_cast<eng::ui::Image*>(Parent()); }

void LumPicture::SetPictureWithSprite(ImageType /*type*/, std::shared_ptr<eng::Sprite> sprite) {
  // Both kinds draw through the object's image in this engine.
  texture_ = sprite;
  // texture_ took its copy first because this move empties the parameter; it is kept even when the
  // parent is no image.
  if (eng::ui::Image* image = Target()) image->sprite = std::move(sprite);
}

void LumPicture::SetPicture(ImageType type, const std::string& url, std::function<void()> callback) {
  if (url.empty()) return;
  // A newer picture replaces a load still running for this object.
  if (isLoading || pendingLoad_) {
    if (loadTask_) StopTask(loadTask_);
    loadTask_ = 0;
    // Only a load that got past the wait in coLoad holds a place; an unconditional decrement would
    // take one from another picture.
    if (counted_) --loadingCount;
    counted_ = false;
    isLoading = false;
    pendingLoad_ = nullptr;
  }
  callback_ = std::move(callback);
  StartIndicator();
  auto start = [this, type, url] {
    pendingLoad_ = nullptr;
    loadTask_ = StartTask(coLoad(type, url));
  };
  if (IsLive() && ActiveInHierarchy()) {
    start();
  } else {
    pendingLoad_ = start;
  }
}

void LumPicture::OnEnable() {
  if (pendingLoad_) {
    // The load clears pendingLoad_ as its first step, so it must run from a copy or it would
    // destroy the function being executed.
    auto load = pendingLoad_;
    load();
  }
}

void LumPicture::OnDisable() {
  if (!isLoading) return;
  // A stopped task does not reach Finish, so its place in the shared count is given back here;
  // otherwise other pictures would wait on a load that no longer exists.
  if (loadTask_) StopTask(loadTask_);
  loadTask_ = 0;
  isLoading = false;
  if (counted_) --loadingCount;
  counted_ = false;
  if (indicator) indicator->Destroy();
  indicator = nullptr;
}

void LumPicture::StartIndicator() {
  if (!indicator) return;
  indicator->SetActive(true);
  if (indicatorType == IndicatorType::Rotate) {
    // A replaced load leaves its indicator in place, and a second tween on top of the first would
    // spin it twice as fast.
    eng::tween::KillTweensOf(indicator);
    // One turn a second, for as long as the indicator lives.
    auto* spinner = indicator;
    eng::tween::Value(0, 1, 1.0f, [spinner, last = 0.0f](float t) mutable {
      float step = t - last;
      // The value jumps back at each loop: from 0.95 to 0.05 the step is -0.9, corrected to 0.1,
      // which is 36 degrees.
      if (step < 0) step += 1.0f;
      last = t;
      spinner->rotation -= 360.0f * step;
    }, spinner)->SetEase(eng::Ease::Linear).SetLoops(-1);
  }
}

// The url is taken by value because the coroutine runs on after the caller's string may be gone.
eng::Task LumPicture::coLoad(ImageType type, std::string url) {
  // A few loads at a time; the rest wait their turn.
  while (loadingCount >= maxLoading) co_await eng::Wait(0.1);
  co_await eng::NextFrame();
  isLoading = true;
  counted_ = true;
  ++loadingCount;

  url.erase(std::remove(url.begin(), url.end(), '\\'), url.end());
  const Source source = Classify(url);
  std::string bytes;
  bool got = false;
  std::string cachePath;
  bool fromCache = false;
  if (source == Source::LocalFile) {
    got = ReadFile(url, bytes);
    if (!got) eng::LogError("LumPicture: cannot read " + url);
  } else if (source == Source::Http) {
    cachePath = CachePathFor(url);
    std::error_code ec;
    if (!cachePath.empty() && fs::is_regular_file(cachePath, ec) && ReadFile(cachePath, bytes)) {
      got = true;
      fromCache = true;
    } else {
      // The response lives in shared memory because the client may answer after this task was
      // stopped; the callback's own share keeps the target alive.
      auto answer = std::make_shared<std::optional<eng::HttpResponse>>();
      eng::Http().Get(url, kTimeoutSeconds, [answer](const eng::HttpResponse& r) { *answer = r; });
      auto arrived = eng::WaitUntil([raw = answer.get()] { return raw->has_value(); });
      co_await arrived;
      const eng::HttpResponse& r = **answer;
      if (!r.ok) {
        eng::LogError("LumPicture: " + url + " failed: " +
                      (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error));
      } else if (r.body.size() > kMaxBytes) {
        eng::LogError("LumPicture: " + url + " is larger than " + std::to_string(kMaxBytes) + " bytes");
      } else {
        bytes = r.body;
        got = true;
      }
    }
  } else {
    eng::LogError("LumPicture: refused " + (SchemeOf(url).empty() ? url : SchemeOf(url) + ": addresses") +
                  "; only http and https are fetched");
  }
  if (got) {
    co_await eng::NextFrame();
    if (Assign(type, bytes, url)) {
      // Only a picture that decoded is kept, so a broken answer is fetched again next time.
      if (source == Source::Http && !fromCache && !WriteFileAtomically(cachePath, bytes))
        eng::LogError("LumPicture: cannot write the cache file for " + url);
    } else if (fromCache) {
      // A cached file that no longer decodes is deleted, so the next load downloads it again.
      std::error_code ec;
      fs::remove(cachePath, ec);
    }
  }
  // Refused and failed loads come through here too, so they also release their place and run the
  // callback.
  Finish();
}

// The size a PNG says it has, read from its header before anything is decoded (so a tiny file
// cannot ask for gigabytes); false when the header is cut short.
static bool PngSize(const std::string& bytes, uint32_t& width, uint32_t& height) {
  // A PNG starts with an 8-byte signature, then 4 bytes of length and 4 of chunk type; width and
  // height follow at 16 and 20, high byte first, so 24 bytes are needed. Bytes 0, 0, 1, 0 read as
  // 256.
  if (bytes.size() < 24) return false;
  auto be32 = [&bytes](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return true;
}

bool LumPicture::Assign(ImageType type, const std::string& bytes, const std::string& from) {
  // SDL reads straight from bytes, which must outlive rw. The cap keeps the cast to int in range,
  // as local files arrive here with no earlier size check.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), kMaxBytes)));
  if (!rw) return false;
  const bool png = IMG_isPNG(rw) != 0;
  const bool known = png || IMG_isJPG(rw);
  uint32_t w = 0, h = 0;
  if (png && (!PngSize(bytes, w, h) || w == 0 || h == 0 || w > uint32_t(kMaxPixels) || h > uint32_t(kMaxPixels))) {
    SDL_RWclose(rw);
    eng::LogError("LumPicture: " + from + " says it is " + std::to_string(w) + " x " + std::to_string(h) +
                  " pixels, more than a picture may be");
    return false;
  }
  // The 0 leaves rw open after decoding, so the single close below serves both the known and the
  // unknown format.
  SDL_Surface* surface = known ? IMG_Load_RW(rw, 0) : nullptr;
  SDL_RWclose(rw);
  if (!surface) {
    eng::LogError("LumPicture: " + from + " is not a PNG or JPEG picture" +
                  (known ? std::string(": ") + IMG_GetError() : std::string()));
    return false;
  }
  // This checks what was really decoded, and it is the only size check a JPEG gets.
  if (surface->w <= 0 || surface->h <= 0 || surface->w > kMaxPixels || surface->h > kMaxPixels) {
    eng::LogError("LumPicture: " + from + " is " + std::to_string(surface->w) + " x " + std::to_string(surface->h) +
                  " pixels, more than a picture may be");
    SDL_FreeSurface(surface);
    return false;
  }
  std::shared_ptr<eng::Sprite> sprite = eng::Sprite::FromSurface(surface, {}, "picture");
  SDL_FreeSurface(surface);
  SetPictureWithSprite(type, std::move(sprite));
  return true;
}

void LumPicture::Finish() {
  if (indicator) indicator->Destroy();
  indicator = nullptr;
  if (counted_) --loadingCount;
  counted_ = false;
  isLoading = false;
  loadTask_ = 0;
  pendingLoad_ = nullptr;
  // The callback is taken out after all the state is cleared, so it may call SetPicture on this
  // same object. A moved-from function has no defined content, hence the explicit reset.
  if (auto callback = std::move(callback_)) {
    callback_ = nullptr;
    callback();
  }
}
