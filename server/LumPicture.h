#pragma once
// Shows a picture from a local file or an http(s) address in the image it is attached to, with a
// spinning indicator while it loads. Downloads are kept in a cache folder under the data folder;
// a cached copy is used for every later load of the same address and never refreshed.
//
//   LumPicture* picture = LumPicture::Attach(imgScreenshot);
//   picture->SetPicture(LumPicture::ImageType::UIImage, url, [] { ... });  // runs once, also on failure
//
// The cache file of an address is named by the SHA-256 of the address, so nothing an address
// says can place a file outside the cache folder. Only http and https are fetched; a local file
// (a path without a scheme) is read in place and never copied. A picture that cannot be fetched
// or decoded (PNG or JPEG) leaves the image's previous picture; nothing is cached for it.
#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/task.h"

namespace eng::ui {
class Image;
}

class LumPicture : public eng::Node {
 public:
  enum class ImageType { UIImage = 0, Sprite2D = 1 };
  enum class IndicatorType { Rotate = 0 };
  // What an address is: a download, a local file, or refused (another scheme, or empty).
  enum class Source { Http, LocalFile, Refused };

  static constexpr double kTimeoutSeconds = 30;
  static constexpr size_t kMaxBytes = 8u << 20;   // larger answers are refused
  static constexpr int kMaxPixels = 4096;         // per side

  LumPicture();
  // A loader for `image`, added as its child (the image is the object it fills).
  static LumPicture* Attach(eng::ui::Image* image);

  eng::Node* indicator = nullptr;  // may be absent; destroyed when the load ends
  IndicatorType indicatorType = IndicatorType::Rotate;
  int maxLoading = 8;              // 5 on a device with less than 900 MB
  static int loadingCount;         // loads running, shared by every picture

  // Loads `url` (an empty url does nothing). On an inactive object the load waits until the
  // object becomes active. `callback` (may be empty) runs once when the load ends, either way.
  void SetPicture(ImageType type, const std::string& url, std::function<void()> callback = nullptr);
  // Shows `sprite` at once.
  void SetPictureWithSprite(ImageType type, std::shared_ptr<eng::Sprite> sprite);
  bool IsLoading() const { return isLoading; }
  bool HasPendingLoad() const { return static_cast<bool>(pendingLoad_); }
  // The picture this loader last assigned (null before the first success).
  const std::shared_ptr<eng::Sprite>& Texture() const { return texture_; }

  // The cache folder: "<data folder>/PictureCache" unless set (tests).
  static void SetCacheFolder(const std::string& dir);
  static std::string CacheFolder();
  static Source Classify(const std::string& url);
  // The cache file of an http(s) url (read without its backslashes, as loads read it); empty for
  // any other url.
  static std::string CachePathFor(const std::string& url);

 protected:
  void OnCreated() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  eng::Task coLoad(ImageType type, std::string url);
  void StartIndicator();
  void Finish();
  bool Assign(ImageType type, const std::string& bytes, const std::string& from);
  eng::ui::Image* Target() const;

  bool isLoading = false;
  bool counted_ = false;  // this load is in loadingCount
  std::function<void()> callback_;
  std::function<void()> pendingLoad_;  // the load remembered for when the object becomes active
  std::shared_ptr<eng::Sprite> texture_;
  eng::TaskHandle loadTask_;
};
