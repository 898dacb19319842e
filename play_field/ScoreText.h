#pragma once
// The floating "+n" over a merge (template GAME_SCORE). The creator sets the text of txtScore;
// the template's own animation pops it (from the moment it enters the scene), lets it rise and
// fade, and its last frame calls Destroy.
#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/ui/text.h"

class ScoreText : public eng::Node {
 public:
  static constexpr const char* kAnimState = "Score";
  static constexpr float kLength = 0.9f;

  ScoreText();
  // The GAME_SCORE template: txtScore over a soft shadow in a holder that the animation pops,
  // raises and fades, already playing.
  static std::unique_ptr<ScoreText> BuildTemplate();

  eng::ui::Text* txtScore = nullptr;

  // Destroys the score text's node (the end of its animation calls it).
  void Destroy() { eng::Node::Destroy(); }

  // Its widgets are made once and only their texts change: a finished one can be shown again.
  bool CanBeReused() const override;

 protected:
  void OnCreated() override;
  void Update(float dt) override;
  void OnAnimationEvent(const std::string& event) override;

 private:
  eng::ui::Text* shadow_ = nullptr;
  // The text of txtScore the shadow was last matched to (revisions only move on, so one seen on
  // an earlier showing never matches again).
  uint64_t mirroredRevision_ = 0;
};
