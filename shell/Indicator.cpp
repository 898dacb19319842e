#include "shell/Indicator.h"

#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "platform/VideoAdOverlay.h"

namespace {
constexpr float kSpinDegreesPerSecond = 320;
constexpr uint8_t kBackdropOpacity = 50;
}  // namespace

std::unique_ptr<eng::Node> Indicator::BuildTemplate() {
  auto indicator = std::make_unique<Indicator>();
  indicator->BuildWidgets();
  return indicator;
}

void Indicator::BuildWidgets() {
  FillParent();
  canvas = Add<eng::Node>("canvas");
  canvas->FillParent();

  // The spinner group catches taps over the whole screen even without its backdrop.
  indicator = canvas->Add<eng::Node>("indicator");
  indicator->FillParent();
  indicator->raycastTarget = true;
  imgBlack = indicator->Add<eng::ui::Image>("imgBlack");
  imgBlack->FillParent();
  imgBlack->color = eng::Color::Black().WithAlpha(kBackdropOpacity);
  auto* disc = indicator->Add<eng::ui::Image>("imgSpinnerBack", eng::LoadSprite("Sprites/Icons/circle"));
  disc->size = {176, 176};
  disc->color = eng::Color::Hex(0x141a33, 200);
  disc->raycastTarget = false;
  auto* ring = indicator->Add<eng::ui::Image>("spinner", eng::LoadSprite("Sprites/Icons/spinner"));
  ring->size = {124, 124};
  ring->color = eng::Color::Hex(0xffc94a);
  ring->raycastTarget = false;
  spinner = ring;

  cgFade = canvas->Add<eng::ui::Image>("cgFade");
  cgFade->FillParent();
  cgFade->color = eng::Color::Black();
  cgFade->raycastTarget = true;

  // The message sits on a soft dark pill that follows the text (see Update).
  messageBack_ = canvas->Add<eng::ui::Image>("imgMessageBack", eng::LoadSprite("Sprites/UI/panel_dark"));
  messageBack_->raycastTarget = false;
  messageBack_->alpha = 0;
  txtMessage = canvas->Add<eng::ui::Text>("txtMessage", "", 38);
  txtMessage->size = {620, 120};
  txtMessage->wrap = true;
  txtMessage->autoShrink = true;
  txtMessage->alpha = 0;
}

void Indicator::OnServiceCreated() {
  if (!canvas) {
    eng::LogError("Indicator built without its template; making its widgets");
    BuildWidgets();
  }
  if (!messageBack_ && canvas) messageBack_ = dynamic_cast<eng::ui::Image*>(canvas->FindByName("imgMessageBack"));
  Hide();
  if (cgFade) cgFade->SetActive(false);
  StartTask(coKeepOnTop());
}

void Indicator::Show(bool black) {
  if (!indicator) return;
  indicator->SetActive(true);
  if (imgBlack) {
    imgBlack->SetActive(black);
    imgBlack->color = eng::Color::Black().WithAlpha(kBackdropOpacity);
  }
}

void Indicator::Hide() {
  if (indicator) indicator->SetActive(false);
}

void Indicator::FadeScene(const std::string& sceneName, float delay, float fadeFrom, float fadeTo, float duration,
                          std::function<void()> callback) {
  if (!cgFade) return;
  // A new fade replaces one in progress.
  StopTask(fadeTask_);
  if (fadeTween_) fadeTween_->Kill();
  fadeTask_ = StartTask(coFadeScene(sceneName, delay, fadeFrom, fadeTo, duration, std::move(callback)));
}

eng::TweenPtr Indicator::FadeTo(float alpha, float seconds) {
  if (fadeTween_) fadeTween_->Kill();
  fadeTween_ = eng::tween::Fade(cgFade, alpha, seconds);
  fadeTween_->SetEase(eng::Ease::Linear).SetUnscaled(true);
  return fadeTween_;
}

eng::Task Indicator::coFadeScene(std::string sceneName, float delay, float fadeFrom, float fadeTo, float duration,
                                 std::function<void()> callback) {
  cgFade->alpha = fadeFrom;
  if (delay > 0) co_await eng::WaitRealtime(delay);
  cgFade->SetActive(true);
  co_await FadeTo(fadeTo, duration * 0.5f);
  co_await eng::WaitRealtime(duration * 0.5f);
  std::shared_ptr<eng::SceneLoad> load = eng::Engine::Get().LoadSceneAsync(sceneName);
  if (!load) {
    // The engine logged the unknown scene; the player stays where they are.
    eng::LogError("Indicator: no scene \"" + sceneName + "\" to fade to");
    co_await FadeTo(0, duration * 0.5f);
    cgFade->SetActive(false);
    co_return;
  }
  // Polled: GCC 12 destroys the captures of a lambda written inside a co_await expression twice.
  while (!load->isDone) co_await eng::NextFrame();
  co_await FadeTo(0, duration * 0.5f);
  cgFade->SetActive(false);
  KeepOnTop();
  if (callback) callback();
}

void Indicator::ShowMessage(const std::string& msg, float duration) {
  if (!txtMessage) return;
  eng::tween::KillTweensOf(txtMessage);
  txtMessage->SetText(msg);
  txtMessage->position = {0, 0};
  txtMessage->color = eng::Color::White();
  txtMessage->alpha = 1;
  // Together: a short rise, then the drop to -100, while it fades out.
  eng::tween::Move(txtMessage, {0, -100}, duration)->SetEase(eng::Ease::InBack).SetUnscaled(true);
  eng::tween::Fade(txtMessage, 0, duration)->SetEase(eng::Ease::Linear).SetUnscaled(true);
}

bool Indicator::IsBusy() const { return indicator && indicator->ActiveSelf(); }

bool Indicator::IsFading() const { return cgFade && cgFade->ActiveSelf(); }

std::string Indicator::Message() const {
  if (!txtMessage || txtMessage->alpha <= 0.01f) return {};
  return txtMessage->GetText();
}

void Indicator::Update(float /*dt*/) {
  const float realDt = eng::Engine::Get().UnscaledDeltaTime();
  if (spinner && IsBusy()) spinner->rotation -= kSpinDegreesPerSecond * realDt;
  if (messageBack_ && txtMessage) {
    // A faded-out message has no pill to place (nothing of it is drawn): no measuring then.
    if (txtMessage->alpha <= 0) {
      messageBack_->alpha = 0;
      return;
    }
    eng::Vec2 text = txtMessage->PreferredSize();
    messageBack_->position = txtMessage->position;
    messageBack_->size = {std::min(700.0f, text.x + 72), std::max(96.0f, text.y + 44)};
    messageBack_->alpha = txtMessage->GetText().empty() ? 0 : txtMessage->alpha * 0.85f;
  }
}

void Indicator::KeepOnTop() {
  eng::Node* parent = Parent();
  if (!parent || parent->ChildCount() == 0) return;
  // Already on top: the common case of every frame, with no video playing above.
  if (parent->Child(parent->ChildCount() - 1) == this) return;
  SetAsLastSibling();
  // A playing video covers everything, this overlay too, as the phone's own ad screen would: it
  // stays above, so the busy spinner shown while it starts neither shows on it nor takes its taps.
  std::vector<eng::Node*> videos;
  for (size_t i = 0; i < parent->ChildCount(); ++i) {
    if (auto* video = dynamic_cast<VideoAdOverlay*>(parent->Child(i))) videos.push_back(video);
  }
  for (eng::Node* video : videos) video->SetAsLastSibling();
}

eng::Task Indicator::coKeepOnTop() {
  // Services made later land after the overlay; it moves back to the end once the frame is drawn,
  // never while the tree is being walked.
  // Between those checks the order only changes when a sibling comes, goes or moves.
  for (;;) {
    co_await eng::EndOfFrame();
    KeepOnTop();
    eng::Node* parent = Parent();
    if (!parent) continue;
    const uint64_t stamp = parent->ChildOrderStamp();
    co_await eng::WaitUntil([this, parent, stamp] { return Parent() != parent || parent->ChildOrderStamp() != stamp; });
  }
}
