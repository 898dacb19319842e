/*
 * Runs the start-up sequence behind the splash picture. Start launches coStartUp, which starts the
 * social SDK, counts the launch and then runs LoadSingletonInstances as a second task, waiting for
 * its loaderDone_ flag. After that it brings up ads, notifications and the server client, plays
 * the logo and asks the engine for the next scene. The services are created by touching them one
 * after another, so the order of those lines is the order of creation.
 */
#include "shell/SplashScene.h"

#include <ctime>

#include "engine/animator.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/wall_clock.h"
#include "platform/SocialSdk.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/ConfigManager.h"
#include "services/GameCenterManager.h"
#include "services/LumNative.h"
#include "services/NotificationManager.h"
#include "shell/Indicator.h"
#include "shell/MusicManager.h"
#include "shell/SFXManager.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"

using eng::AnimationClip;
using eng::AnimProperty;

namespace {
// The short yield to the engine loop between the loader's steps.
constexpr double kYield = 0.001;

std::string UtcDateText() {
  const std::time_t now = static_cast<std::time_t>(eng::WallClock::NowUnixSeconds());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &utc);
  return text;
}
}  // namespace

SplashScene::SplashScene() : eng::Node("SplashScene") {}

std::string& SplashScene::NextScene() {
  // Returned by reference, so assigning to the call's result changes the destination. It is read
  // at the very end of the start-up, so a change made before then still counts.
  static std::string scene = Define::SCENE_TITLE;
  return scene;
}

float& SplashScene::LogoSeconds() {
  static float seconds = kLogoSeconds;
  return seconds;
}

std::function<std::string()>& SplashScene::CheckAnalyticsDependencies() {
  static std::function<std::string()> check = [] { return std::string("Available"); };
  return check;
}

SocialSdk& SplashScene::Social() {
  static SocialSdk sdk;
  return sdk;
}

namespace {
// The full-screen picture under the splash and the scenes after it: the first frame's largest
// picture, and a fifth of the start-up's time to decode.
constexpr const char* kBackgroundSprite = "Sprites/UI/background";
}  // namespace

// Must prefetch the same picture that Build loads, which is why both use the one constant.
void SplashScene::PrefetchArt() { eng::PrefetchSprite(kBackgroundSprite); }

SplashScene* SplashScene::Build(eng::Node* root) {
  // A sibling of the scene node, not its child, so removing the splash node alone leaves the
  // picture in place.
  auto* bg = root->Add<eng::ui::Image>("Background", eng::LoadSprite(kBackgroundSprite));
  bg->FillParent();
  bg->raycastTarget = false;
  auto* s = root->Add<SplashScene>();
  s->FillParent();
  auto* logo = s->Add<eng::ui::Image>("logo", eng::LoadSprite("Sprites/UI/logo"));
  logo->size = {600, 300};
  logo->position = {0, 60};
  logo->raycastTarget = false;
  // Hidden until coStartUp reaches the logo step; with a logo time of 0 it is never shown by this
  // scene.
  logo->SetActive(false);
  s->logo = logo;

  // The logo grows in with a small overshoot, then breathes while the title loads.
  eng::Animator* animator = logo->EnsureAnimator();
  AnimationClip show;
  show.name = "Logo Show";
  show.length = 0.7f;
  // Scale goes from 0.6 past full size to 1.08 at 0.45 s and settles at 1 at 0.7 s; the fade is
  // complete at 0.4 s.
  show.Track("", AnimProperty::Alpha, {{0, 0}, {0.4f, 1}}).Track("", AnimProperty::Scale, {{0, 0.6f}, {0.45f, 1.08f}, {0.7f, 1}});
  animator->AddState(show);
  AnimationClip idle;
  idle.name = "Logo Idle";
  idle.length = 1.6f;
  idle.loop = true;
  // Starts and ends at 1, so neither the change from the first clip nor the loop makes the size
  // jump.
  idle.Track("", AnimProperty::Scale, {{0, 1}, {0.8f, 1.04f}, {1.6f, 1}});
  animator->AddState(idle);
  return s;
}

void SplashScene::Start() { StartTask(coStartUp()); }

eng::Task SplashScene::coStartUp() {
  eng::Engine::Get().SetTargetFrameRate(60);

  SocialSdk& social = Social();
  // The callback may hold this reference after the scene is gone, because Social returns a static
  // object.
  social.Start([&social] {
    social.ActivateApp();
    social.FetchDeferredAppLink([](const std::string&) {});
  });

  // Done before the loader starts, since the loader sends this number as LaunchCount. A missing
  // value reads as 0, so the first launch stores 1.
  eng::Prefs().SetInt(Define::KEY_LAUNCH_COUNT, eng::Prefs().GetInt(Define::KEY_LAUNCH_COUNT, 0) + 1);
  co_await eng::NextFrame();

  StartTask(LoadSingletonInstances());
  // This wait has no time limit, unlike the one for ads below: start-up goes on only when the
  // loader reaches its last line.
  co_await eng::WaitUntil([this] { return loaderDone_; });

  AdsManager::Touch();
  const double adsStart = eng::Engine::Get().Time();
  // The time limit is part of the condition, so mediation that never reports holds the start-up
  // for about 10 s and no longer.
  co_await eng::WaitUntil([adsStart] {
    return AdsManager::Instance()->IsInitialized() || eng::Engine::Get().Time() - adsStart >= kAdsWaitSeconds;
  });
  if (!AdsManager::Instance()->IsInitialized()) {
    eng::LogError("AdsManager not initialized after 10 s; starting without waiting for it");
  }

  NotificationManager::Touch();
  eng::LogError("NotificationManager Loaded");
  NetworkManager::Touch();
  eng::LogError("NetworkManager Loaded");

  Analytics::SetScreen(Define::SCENE_SPLASH);

  const float logoSeconds = LogoSeconds();
  if (logoSeconds > 0) {
    logo->SetActive(true);
    logo->GetAnimator()->Play("Logo Show");
    // The delay equals the length of the first clip; change both together. With the default 4 s
    // the logo then idles for about 3.3 s.
    Invoke(0.7f, [this] { logo->GetAnimator()->Play("Logo Idle"); });
    co_await eng::Wait(logoSeconds);
  }
  if (!eng::Engine::Get().LoadSceneAsync(NextScene())) eng::LogError("SplashScene: unknown scene " + NextScene());
}

eng::Task SplashScene::LoadSingletonInstances() {
  const std::string language = eng::Device().systemLanguage;
  const std::string country = LumNative::Instance()->UserLocaleCountryCode();
  co_await eng::Wait(kYield);

  // The hook can be assigned an empty function, and calling that would throw, so it counts as
  // "Available".
  const std::string status = CheckAnalyticsDependencies() ? CheckAnalyticsDependencies()() : std::string("Available");
  // A failed check skips the user properties and the remote configuration, but the services below
  // are still created.
  if (status != "Available") {
    eng::LogError("Could not resolve all analytics dependencies: " + status);
  } else {
    co_await eng::Wait(kYield);
    Analytics::SetUserProperty("LaunchCount", std::to_string(eng::Prefs().GetInt(Define::KEY_LAUNCH_COUNT, 0)));
    Analytics::SetUserProperty("Language", language);
    Analytics::SetUserProperty("Locale", country);
    // The stored value marks later launches, so the date is sent only when none is found.
    if (eng::Prefs().GetString(Define::FIRST_OPEN, "").empty()) {
      eng::Prefs().SetString(Define::FIRST_OPEN, std::to_string(Ticks::UtcNow()));
      Analytics::SetUserProperty("FirstOpenDate", UtcDateText());
    }
    eng::LogError("ConfigManager Load Begin");
    // Awaited, so the touches below come after the configuration has finished its initialization.
    co_await ConfigManager::Instance()->InitAsync();
    co_await eng::Wait(kYield);
    eng::LogError("ConfigManager Loaded");
  }

  SpritePool::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("SpritePool Loaded");
  TemplatePool::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("TemplatePool Loaded");
  Indicator::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("Indicator Loaded");
  MusicManager::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("MusicManager Loaded");
  SFXManager::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("SFXManager Loaded");
  GameCenterManager::Touch();
  co_await eng::Wait(kYield);
  eng::LogError("GameCenterManager Loaded");
  // Must stay the last step, because coStartUp resumes on it and relies on the services above.
  loaderDone_ = true;
}
