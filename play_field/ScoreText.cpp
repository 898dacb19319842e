#include "play_field/ScoreText.h"

#include <memory>
#include <typeinfo>

#include "engine/animator.h"

ScoreText::ScoreText() : eng::Node("ScoreText") { size = {220, 80}; }

std::unique_ptr<ScoreText> ScoreText::BuildTemplate() {
  auto score = std::make_unique<ScoreText>();
  ScoreText* self = score.get();
  // The animation moves this holder, not the score text itself: the creator places the score
  // text at the merge after it is built, and the rise starts from there.
  eng::Node* holder = self->Add<eng::Node>("Holder");
  holder->FillParent();
  // A dark copy a little below and right keeps the number readable on any block colour.
  self->shadow_ = holder->Add<eng::ui::Text>("txtShadow", "", 46);
  self->shadow_->FillParent();
  self->shadow_->position = {2, -3};
  self->shadow_->color = eng::Color::Hex(0x141a33, 170);
  self->txtScore = holder->Add<eng::ui::Text>("txtScore", "", 46);
  self->txtScore->FillParent();
  self->txtScore->color = eng::Color::White();

  // One clip for every score text there will be.
  static const std::shared_ptr<const eng::AnimationClip> shared = [] {
    eng::AnimationClip clip;
    clip.name = kAnimState;
    clip.length = kLength;
    clip.Track("Holder", eng::AnimProperty::Scale, {{0, 0.5f}, {0.12f, 1.2f}, {0.22f, 1.0f}, {kLength, 1.0f}});
    clip.Track("Holder", eng::AnimProperty::OffsetY, {{0, 0}, {kLength, 90}});
    clip.Track("Holder", eng::AnimProperty::Alpha, {{0, 1}, {0.5f, 1}, {kLength, 0}});
    clip.Event(kLength, "Destroy");
    return std::make_shared<const eng::AnimationClip>(std::move(clip));
  }();
  // It plays from OnCreated, so a finished score text can be kept and shown again.
  self->EnsureAnimator()->AddState(shared);
  return score;
}

bool ScoreText::CanBeReused() const { return typeid(*this) == typeid(ScoreText); }

void ScoreText::OnCreated() {
  // The animation starts from its first frame each time the score text enters the tree; the
  // holder it moves starts at the score text's centre, wherever the creator places it.
  if (eng::Animator* animator = GetAnimator()) animator->Play(kAnimState);
}

void ScoreText::Update(float /*dt*/) {
  if (!shadow_ || !txtScore || txtScore->TextRevision() == mirroredRevision_) return;
  mirroredRevision_ = txtScore->TextRevision();
  if (shadow_->GetText() != txtScore->GetText()) {
    shadow_->SetText(txtScore->GetText());
    shadow_->fontSize = txtScore->fontSize;
  }
}

void ScoreText::OnAnimationEvent(const std::string& event) {
  if (event == "Destroy") Destroy();
}
