#pragma once
// The overlay above every scene: the busy spinner, the black fade of every scene change and a
// short floating message. It is a service built from its template (ShellTemplates) and draws last
// under the persistent root (only a playing stand-in video, which covers everything, draws above
// it). While the spinner or the fade shows, it takes every tap, so nothing below reacts.
//
//   Indicator::Instance()->Show(true);   // spinner over a 50/255 black backdrop
//   Indicator::Instance()->Hide();
//   Indicator::Instance()->FadeScene(Define::SCENE_GAME);  // dark in 0.5 s, black 0.5 s, load, clear 0.5 s
//   Indicator::Instance()->ShowMessage("Not enough coins", 1.5f);
#include <functional>
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/task.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "shell/LumSingleton.h"

class Indicator : public LumSingleton<Indicator> {
 public:
  // The overlay widgets (filled by the template, or by BuildWidgets when there is none).
  eng::Node* canvas = nullptr;          // the overlay's own layer, filling the screen
  eng::Node* indicator = nullptr;       // the spinner group
  eng::ui::Image* imgBlack = nullptr;   // backdrop behind the spinner
  eng::ui::Image* cgFade = nullptr;     // full-screen black, its opacity is the fade
  eng::ui::Text* txtMessage = nullptr;  // the floating message
  eng::Node* spinner = nullptr;         // the turning ring inside the spinner group

  // The prepared service object the template registry builds.
  static std::unique_ptr<eng::Node> BuildTemplate();
  // Creates the widgets under this node (also used when the template is missing).
  void BuildWidgets();

  // Shows the spinner; the 50/255 black backdrop only when `black`.
  void Show(bool black);
  void Hide();
  // Changes scene behind a black fade: opacity fadeFrom, wait delay, fade to fadeTo in
  // duration/2, wait duration/2, load the scene, fade to 0 in duration/2, then callback. Runs on
  // real time. An unknown scene is logged and the fade clears without a change.
  void FadeScene(const std::string& sceneName, float delay = 0, float fadeFrom = 0, float fadeTo = 1,
                 float duration = 1, std::function<void()> callback = nullptr);
  // The message appears at the centre, then drops to -100 (back-in) and fades out over duration.
  void ShowMessage(const std::string& msg, float duration);

  // For the console.
  bool IsBusy() const;     // the spinner shows
  bool IsFading() const;   // the fade layer shows
  std::string Message() const;  // the floating message while it is visible, else ""

 protected:
  void OnServiceCreated() override;
  void Update(float dt) override;

 private:
  eng::Task coFadeScene(std::string sceneName, float delay, float fadeFrom, float fadeTo, float duration,
                        std::function<void()> callback);
  eng::Task coKeepOnTop();
  eng::TweenPtr FadeTo(float alpha, float seconds);
  void KeepOnTop();

  eng::TaskHandle fadeTask_ = 0;
  eng::TweenPtr fadeTween_;
  eng::ui::Image* messageBack_ = nullptr;
};
