/*
 * Gathers the calls into shell and native services that the endless popups and scene have in
 * common. Most functions forward to a singleton; the ones with logic of their own open popups,
 * wrap rewarded videos, delay sounds and crop the screen. Callbacks that may run late hold the
 * owner as a NodeRef and do nothing for it once it is gone.
 */
#include "play_field/EndlessFlow.h"

#include <cctype>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/ui/text.h"
#include "play_field/CropWithRect.h"
#include "play_field/EffectManager.h"
#include "player/Define.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/LumNative.h"
#include "services/ReviewGate.h"
#include "shell/Indicator.h"
#include "shell/LumAnimation.h"
#include "shell/LumMisc.h"
#include "shell/LumPopup.h"
#include "shell/SFXManager.h"
#include "shell/TemplatePool.h"

namespace EndlessFlow {

LumPopup* OpenBeside(const std::string& slot, eng::Node* parent) {
  if (!parent) {
    eng::LogError("Cannot open " + slot + ": no parent");
    return nullptr;
  }
  eng::Node* made = TemplatePool::Instance()->Instantiate(slot, parent);
  if (!made) return nullptr;  // the registry logged the empty slot
  // The popup component is what callers need, so a template without one is destroyed again rather
  // than left in the scene with nobody to close it.
  LumPopup* popup = made->FindComponent<LumPopup>();
  if (!popup) {
    eng::LogError("The template " + slot + " has no popup");
    made->Destroy();
    return nullptr;
  }
  // typeid of the dereferenced pointer yields the concrete popup class, so each kind of popup is
  // reported under its own event name.
  Analytics::LogEvent("ShowPopup_" + LumPopup::TypeNameOf(typeid(*popup)));
  return popup;
}

void ShowBusyForOneSecond() {
  Indicator* indicator = Indicator::Instance();
  indicator->Show(true);
  indicator->Invoke(1.0f, [] { Indicator::Instance()->Hide(); });
}

void HideBusy() { Indicator::Instance()->Hide(); }

void RewardVideo(eng::Node* owner, const std::string& placement, std::function<void()> onReward,
                 std::function<void()> onClose) {
  ShowBusyForOneSecond();
  eng::NodeRef<eng::Node> ref(owner);
  AdsManager::Instance()->ShowRewardVideo(
      [ref, onReward] {
        if (ref && onReward) onReward();
      },
      [ref, onClose] {
        // Hidden before the owner is checked, so the indicator goes away even when the popup that
        // asked for the video has been destroyed.
        HideBusy();
        if (ref && onClose) onClose();
      },
      placement);
}

void FadeScene(const std::string& scene) { Indicator::Instance()->FadeScene(scene, 0, 0, 1, 1, nullptr); }

void PlaySound(const std::string& name, eng::Node* owner, float delay) {
  // Without an owner there is nothing to carry the timer, so the sound plays at once even if a
  // delay was given.
  if (delay <= 0 || !owner) {
    SFXManager::Instance()->PlayEffect(name);
    return;
  }
  owner->Invoke(delay, [name] { SFXManager::Instance()->PlayEffect(name); });
}

void LogEvent(const std::string& name) { Analytics::LogEvent(name); }

std::string Ordinal(int n) { return LumMisc::ToOrdinal(n); }

// Reading and saving use the same image name, which is how the result popup finds the picture
// stored at the end of a game.
std::string ScreenshotPath() { return LumNative::Instance()->ImagePath("screenshot"); }

std::string SaveScreenshot(const eng::Image& image) { return LumNative::Instance()->SaveImage(image, "screenshot"); }

eng::Image CaptureArea(eng::Node* area) {
  eng::Engine& engine = eng::Engine::Get();
  eng::Renderer* renderer = engine.GetRenderer();
  if (!area || !renderer) return {};
  // The smaller ratio is the scale at which the whole reference layout fits the screen in both
  // directions.
  const float scale = std::min(renderer->PixelWidth() / eng::kReferenceWidth,
                               renderer->PixelHeight() / eng::kReferenceHeight);
  const eng::Rect world = area->WorldRect();
  // The rectangle as a centred layout reports it, its size scaled to the screen; the shift is the
  // area's offset from the screen centre (y up).
  CropRect rect{-world.size.x / 2, -world.size.y / 2, world.size.x * scale, world.size.y * scale};
  // Floor rounds towards minus infinity, where a plain cast would round towards zero: a shift of
  // -15.75 becomes -16, so areas on both sides of the centre are rounded the same way.
  const int xMod = static_cast<int>(std::floor(scale * world.center.x));
  const int yMod = static_cast<int>(std::floor(scale * world.center.y));
  eng::Image screen = engine.CaptureScreen();
  if (screen.width == 0 || screen.height == 0) return {};
  return CropWithRect(screen, rect, xMod, yMod);
}

void ShareText(const std::string& text) { LumNative::Instance()->ShareTextNative(text); }

void ShareImage(const std::string& text, const std::string& path) {
  LumNative::Instance()->ShareImageNative(text, path);
}

void MaybeOpenReview(eng::Node* parent) {
  // The gate is asked first, so the parent is only needed when the prompt is due.
  if (ReviewGate::ShouldShow()) OpenBeside(TemplatePool::POPUP_REVIEW, parent);
}

std::string DownloadLink() { return Define::Settings().appDownloadLink; }

}  // namespace EndlessFlow
