#pragma once
// The first scene: starts the social SDK, counts the launch, creates the long-lived services in
// their fixed order (remote configuration, registries, indicator, audio, ads, notifications,
// server client), waits for the remote configuration and the ad mediation, shows the animated
// logo for 4 s and opens the title. The console's --scene runs the same start-up without the
// logo's wait and opens its own scene instead.
#include <functional>
#include <string>

#include "engine/node.h"
#include "engine/task.h"
#include "engine/ui/image.h"

class SocialSdk;

class SplashScene : public eng::Node {
 public:
  static constexpr float kLogoSeconds = 4.0f;
  // The longest wait for the ad mediation to report that it is initialized.
  static constexpr float kAdsWaitSeconds = 10.0f;

  SplashScene();
  static SplashScene* Build(eng::Node* root);
  // Starts decoding the pictures of the first frame while the window opens.
  static void PrefetchArt();

  // What the start-up opens and how long the logo shows (the console's --scene: its scene, 0 s).
  static std::string& NextScene();
  static float& LogoSeconds();
  // The analytics service's check of its native dependencies: "Available" or a failure status.
  static std::function<std::string()>& CheckAnalyticsDependencies();
  // The process's social SDK (started once per start-up).
  static SocialSdk& Social();

  eng::ui::Image* logo = nullptr;
  bool IsLoaderDone() const { return loaderDone_; }

  // The service loader; sets loaderDone_ when it ends, however it ends.
  eng::Task LoadSingletonInstances();

 protected:
  void Start() override;

 private:
  eng::Task coStartUp();
  bool loaderDone_ = false;
};
