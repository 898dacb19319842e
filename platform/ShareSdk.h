#pragma once
// The system share sheet. The desktop stand-in has no sheet: it puts the text on the clipboard
// (when a window is up), keeps the shared picture in the data folder as "shared_image.jpg" and
// remembers the last share, which tests and the automation console read.
#include <string>

class ShareSdk {
 public:
  virtual ~ShareSdk() = default;
  virtual void ShareText(const std::string& text) = 0;
  // `imagePath` is a file the game made (a saved screenshot).
  virtual void ShareImage(const std::string& text, const std::string& imagePath) = 0;
};

class DesktopShareSdk : public ShareSdk {
 public:
  static constexpr const char* kSharedImageName = "shared_image.jpg";

  struct Share {
    std::string text;
    std::string imagePath;  // the kept copy in the data folder; empty for text only
    int count = 0;          // shares so far
  };

  explicit DesktopShareSdk(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}
  void ShareText(const std::string& text) override;
  void ShareImage(const std::string& text, const std::string& imagePath) override;
  const Share& LastShare() const { return last_; }

 private:
  void ToClipboard(const std::string& text);
  std::string dataFolder_;
  Share last_;
};
