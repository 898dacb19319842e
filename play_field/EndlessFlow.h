#pragma once
// Small steps the endless popups and the endless scene share: opening a popup beside another,
// the one-second busy indicator around a rewarded video, faded scene changes, coin bursts, the
// counter count-up, delayed sounds and the screenshot file.
#include <functional>
#include <string>

#include "engine/math.h"
#include "engine/node.h"
#include "engine/renderer.h"

class LumPopup;
namespace eng::ui {
class Text;
}

namespace EndlessFlow {

// Builds the popup of `slot` under `parent` (beside the popup that asks), reports it like
// LumPopup::Create and returns it; null (logged) when the slot is empty or carries no popup.
LumPopup* OpenBeside(const std::string& slot, eng::Node* parent);

// The busy indicator with its backdrop, hidden again one second later whatever happens to the
// caller (the timer belongs to the indicator, not to the popup that may close meanwhile).
void ShowBusyForOneSecond();
void HideBusy();

// A rewarded video with the caller pattern: busy indicator for one second, the reward
// continuation, and the indicator hidden when the video closes. The continuations run only while
// `owner` is alive.
void RewardVideo(eng::Node* owner, const std::string& placement, std::function<void()> onReward,
                 std::function<void()> onClose = nullptr);

// Scene change behind the indicator's black fade (delay 0, from 0 to 1, duration 1).
void FadeScene(const std::string& scene);


// A sound effect now, or `delay` seconds later while `owner` lives.
void PlaySound(const std::string& name, eng::Node* owner = nullptr, float delay = 0.0f);

void LogEvent(const std::string& name);

// "1st", "2nd", … (the ordinal text of a rank).
std::string Ordinal(int n);

// The end-of-game picture: "<data folder>/screenshot.jpg".
std::string ScreenshotPath();
// Saves a picture as the "screenshot" image; the path, or empty when it failed.
std::string SaveScreenshot(const eng::Image& image);
// The capture rectangle of a layout node, scaled to the screen as the crop expects, and the crop
// of the current screen. An empty picture when there is no renderer or nothing to capture.
eng::Image CaptureArea(eng::Node* area);

// The native share sheet with a text, or with a picture file and a text.
void ShareText(const std::string& text);
void ShareImage(const std::string& text, const std::string& path);

// The review prompt after a game, when its gate allows it: opened under `parent`.
void MaybeOpenReview(eng::Node* parent);

// The app's download link (a deployment setting).
std::string DownloadLink();

}  // namespace EndlessFlow
