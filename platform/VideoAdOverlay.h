#pragma once
// The window's stand-in for a rewarded video: a full-screen layer above every scene that takes all
// taps while shown. A short animated "video" plays for `duration` real seconds with a countdown;
// at its end the reward is paid (onRewarded) and the player closes it. "btnClose" is there from
// the start: closing before the end pays nothing. "btnLearnMore" is the video's link (onClicked).
// The overlay destroys itself after onClosed.
#include <functional>

#include "engine/node.h"

namespace eng::ui {
class Image;
class Text;
class Button;
class FillBar;
}  // namespace eng::ui

class VideoAdOverlay : public eng::Node {
 public:
  static constexpr float kDefaultDuration = 5.0f;

  explicit VideoAdOverlay(float duration = kDefaultDuration);

  std::function<void()> onRewarded;
  std::function<void()> onClosed;
  std::function<void()> onClicked;

  float Remaining() const;
  bool Rewarded() const { return rewarded_; }
  // What the close button does (also the console's way in).
  void OnClickClose();

  void Start() override;
  void Update(float dt) override;

 private:
  void Build();
  void ShowRewarded();

  float duration_;
  float elapsed_ = 0;
  bool rewarded_ = false;
  bool closed_ = false;
  eng::ui::Text* txtCountdown_ = nullptr;
  eng::ui::Text* txtHint_ = nullptr;
  eng::ui::FillBar* progress_ = nullptr;
  eng::ui::Button* btnClose_ = nullptr;
  eng::Node* stage_ = nullptr;  // the animated content
  eng::ui::Image* blocks_[4] = {};
};
