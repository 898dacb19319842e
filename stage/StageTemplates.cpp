/*
 * Supplies TemplatePool with the factories for the stage mode's popups, tutorial hints, board
 * markers and effects. RegisterStageTemplates ties each slot to a lambda; the lambda either
 * constructs a popup class or calls one of the builders above it, which return a new node tree on
 * each call and hand its ownership to the caller. The animated trees are rooted in a StageEffect,
 * whose single clip drives the child images by node name. A name passed to Track therefore has to
 * stay equal to the one passed to AddImage.
 */
#include "stage/StageTemplates.h"

#include <functional>
#include <memory>
#include <string>

#include "engine/animator.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "play_field/Block.h"
#include "play_field/DiePopup.h"
#include "shell/SceneKit.h"
#include "shell/TemplatePool.h"
#include "stage/EditorCell.h"
#include "stage/LevelEditorPopup.h"
#include "stage/StageNoticePopup.h"
#include "stage/StageResultPopup.h"
#include "stage/StageStartPopup.h"
#include "stage/StageTutorialOverlay.h"

namespace {
using eng::Color;
using eng::Node;
using eng::Vec2;

using SceneKit::AddImage;

// An effect that plays its clip at its first frame and removes itself after `life` seconds.
class StageEffect : public Node {
 public:
  // A `life` of 0 means no timer: the looping markers pass it and stay until something else
  // removes them. The clip goes into the animator here, before Start asks for it by name.
  StageEffect(std::string name, float life, eng::AnimationClip clip) : Node(std::move(name)), life_(life) {
    EnsureAnimator()->AddState(std::move(clip));
  }

 protected:
  void Start() override {
    // The state is looked up by name, so it works only for clips named "Play", the name that
    // Clip() gives.
    GetAnimator()->Play("Play");
    if (life_ > 0) Invoke(life_, [this] { Destroy(); });
  }

 private:
  float life_;
};

// Makes an empty clip of `length` seconds; the caller adds the tracks. StageEffect::Start depends
// on the name set here.
eng::AnimationClip Clip(float length, bool loop = false) {
  eng::AnimationClip clip;
  clip.name = "Play";
  clip.length = length;
  clip.loop = loop;
  return clip;
}

// Both target markers stand behind a block: a bright rim and a glow wider than the block show
// around it, and the cell marker alone shows where no block stands.
std::unique_ptr<Node> TargetCell() {
  eng::AnimationClip pulse = Clip(1.4f, true);
  // The first and last keys are equal (0.45), so the loop restarts without a visible jump. The
  // other looping clips here keep the same rule.
  pulse.Track("imgTargetGlow", eng::AnimProperty::Alpha, {{0, 0.45f}, {0.7f, 0.9f}, {1.4f, 0.45f}});
  auto root = std::make_unique<StageEffect>("TargetCell", 0, pulse);
  root->size = {126, 126};
  AddImage(root.get(), "imgTargetGlow", "Sprites/Icons/glow", {190, 190}, {}, Color::Hex(0x39e6c4, 200));
  // The rim is 144 wide against the cell's 126, so 9 units of it show on each side; the glow at
  // 190 reaches 32 units past the cell.
  AddImage(root.get(), "imgTargetRim", "Sprites/UI/panel", {144, 144}, {}, Color::Hex(0x39e6c4, 230));
  AddImage(root.get(), "imgTargetCell", "Sprites/UI/frame_cell", {126, 126}, {}, Color::White());
  AddImage(root.get(), "imgTargetRing", "Sprites/Icons/circle", {56, 56}, {}, Color::Hex(0x39e6c4, 140));
  return root;
}

std::unique_ptr<Node> TargetBlock() {
  eng::AnimationClip pulse = Clip(1.0f, true);
  // The ring swells by 6 percent and the glow brightens on the same beat: both peak at 0.5 s,
  // halfway through the loop.
  pulse.Track("imgTargetRing", eng::AnimProperty::Scale, {{0, 1}, {0.5f, 1.06f}, {1.0f, 1}})
      .Track("imgTargetGlow", eng::AnimProperty::Alpha, {{0, 0.5f}, {0.5f, 1}, {1.0f, 0.5f}});
  auto root = std::make_unique<StageEffect>("TargetBlock", 0, pulse);
  root->size = {124, 124};
  AddImage(root.get(), "imgTargetGlow", "Sprites/Icons/glow", {200, 200}, {}, Color::Hex(0xff4d6d, 220));
  AddImage(root.get(), "imgTargetRing", "Sprites/UI/panel", {146, 146}, {}, Color::Hex(0xff3355));
  return root;
}

std::unique_ptr<Node> BlockRangeIcon() {
  auto root = std::make_unique<Node>("BlockRange");
  root->size = {52, 52};
  AddImage(root.get(), "imgBlock", "Sprites/Blocks/block_2", {52, 52});
  return root;
}

// A one-shot flash. `life` is both the clip's length and the node's lifetime, so both images have
// just faded to nothing when the node destroys itself.
std::unique_ptr<Node> Burst(const std::string& name, Color color, float life) {
  eng::AnimationClip clip = Clip(life);
  // The spark's fade has a knee at 70 percent of the life. With a life of 1.5 s it eases from 1 to
  // 0.8 by 1.05 s, then drops to 0 in the last 0.45 s, while the glow fades evenly.
  clip.Track("imgGlow", eng::AnimProperty::Scale, {{0, 0.4f}, {life, 1.6f}})
      .Track("imgGlow", eng::AnimProperty::Alpha, {{0, 1}, {life, 0}})
      .Track("imgSpark", eng::AnimProperty::Rotation, {{0, 0}, {life, 90}})
      .Track("imgSpark", eng::AnimProperty::Alpha, {{0, 1}, {life * 0.7f, 0.8f}, {life, 0}});
  auto root = std::make_unique<StageEffect>(name, life, clip);
  root->size = {130, 130};
  AddImage(root.get(), "imgGlow", "Sprites/Icons/glow", {200, 200}, {}, color);
  AddImage(root.get(), "imgSpark", "Sprites/Icons/spark", {170, 170}, {}, color);
  return root;
}

std::unique_ptr<Node> KeepMarker() {
  eng::AnimationClip glow = Clip(1.2f, true);
  glow.Track("imgKeep", eng::AnimProperty::Alpha, {{0, 0.55f}, {0.6f, 1}, {1.2f, 0.55f}});
  auto root = std::make_unique<StageEffect>("KeepNumberBlock", 0, glow);
  root->size = {124, 124};
  auto* frame = AddImage(root.get(), "imgKeep", "Sprites/UI/frame_cell", {134, 134}, {}, Color::Hex(0xffe066));
  // Only the frame's border is drawn, so the block it surrounds stays readable.
  frame->fillCenter = false;
  // Centred at 42 with a size of 34, the star spans 25 to 59 on both axes, inside the root's half
  // size of 62, which puts it in a corner.
  AddImage(root.get(), "imgKeepStar", "Sprites/Icons/star", {34, 34})->position = {42, 42};
  return root;
}

// A plain node with neither clip nor timer: it doesn't animate or remove itself, so whoever
// creates it also has to end it.
std::unique_ptr<Node> FillMarker() {
  auto root = std::make_unique<Node>("FillTargetCell");
  root->size = {126, 126};
  AddImage(root.get(), "imgFillGlow", "Sprites/Icons/glow", {210, 210}, {}, Color::Hex(0x7dffb0, 230));
  AddImage(root.get(), "imgFill", "Sprites/UI/panel", {152, 152}, {}, Color::Hex(0x7dffb0));
  return root;
}

std::unique_ptr<Node> MakeNumberCopy() {
  auto root = std::make_unique<Node>("MakeNumber");
  root->size = {124, 124};
  // Glow and block share this inner node, so moving or scaling it carries both along and leaves
  // the root where it is.
  Node* mom = root->Add<Node>("Block Mom");
  mom->size = {124, 124};
  AddImage(mom, "imgGlow", "Sprites/Icons/glow", {190, 190}, {}, Color::Hex(0xfff1b0, 160));
  AddImage(mom, "Block", "Sprites/Blocks/block_2", {118, 118});
  return root;
}

std::unique_ptr<Node> CoinFlyWin() {
  auto root = std::make_unique<Node>("CoinFlyWin");
  root->size = {56, 56};
  AddImage(root.get(), "imgGlow", "Sprites/Icons/glow", {90, 90}, {}, Color::Hex(0xfff1b0, 150));
  AddImage(root.get(), "imgCoin", "Sprites/Icons/coin", {56, 56});
  return root;
}

// Makes one factory per hint of a tutorial list, with steps counted from 0: a count of 3 gives
// steps 0, 1 and 2.
template <class Build>
std::vector<TemplatePool::Factory> Hints(int list, int count, Build build) {
  std::vector<TemplatePool::Factory> out;
  // The captures are copies because the factories outlive this call; a reference to `i` or `build`
  // would dangle once the loop has ended.
  for (int i = 0; i < count; ++i) out.push_back([list, i, build] { return build(list, i); });
  return out;
}
}  // namespace

void RegisterStageTemplates() {
  using Kind = StageNoticePopup::Kind;
  TemplatePool::Register(TemplatePool::POPUP_STAGE_START, [] { return std::make_unique<StageStartPopup>(); });
  // One class serves both the win and the fail slot. The flag is set after construction, so
  // StageResultPopup's constructor can't depend on it.
  TemplatePool::Register(TemplatePool::POPUP_STAGE_RESULT, [] {
    auto popup = std::make_unique<StageResultPopup>();
    popup->isWin = true;
    return popup;
  });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_FAIL, [] {
    auto popup = std::make_unique<StageResultPopup>();
    popup->isWin = false;
    return popup;
  });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_REVIVE, [] { return std::make_unique<DiePopup>(); });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_WIN, [] { return StageNoticePopup::BuildTemplate(Kind::Win); });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_HELP, [] { return StageNoticePopup::BuildTemplate(Kind::Help); });
  TemplatePool::Register(TemplatePool::POPUP_STAGE_TIME_OUT, [] { return StageNoticePopup::BuildTemplate(Kind::TimeOut); });

  // Returns the overlay as a plain Node pointer, the type the builders above also return.
  auto hint = [](int list, int step) { return std::unique_ptr<Node>(StageTutorialOverlay::BuildTemplate(list, step)); };
  // The counts have to match the localized texts, since the overlay looks up a term per step: list
  // 1 with 6 hints reads "Tutorial_Stage1_0" to "Tutorial_Stage1_5".
  TemplatePool::RegisterList(TemplatePool::POPUP_TUTORIAL_1, Hints(1, 6, hint));
  TemplatePool::RegisterList(TemplatePool::POPUP_TUTORIAL_2, Hints(2, 2, hint));
  TemplatePool::RegisterList(TemplatePool::POPUP_TUTORIAL_3, Hints(3, 3, hint));
  TemplatePool::RegisterList(TemplatePool::POPUP_TUTORIAL_4, Hints(4, 2, hint));
  TemplatePool::RegisterList(TemplatePool::POPUP_TUTORIAL_5, Hints(5, 1, hint));
  // List numbers from 10 up switch the overlay to its preview layout with the bobbing finger; 10
  // and 11 differ in where the card and the finger sit.
  TemplatePool::Register(TemplatePool::POPUP_TUTORIAL_START_PREVIEW_ITEM, [] { return StageTutorialOverlay::BuildTemplate(10, 0); });
  TemplatePool::Register(TemplatePool::POPUP_TUTORIAL_PREVIEW_ITEM, [] { return StageTutorialOverlay::BuildTemplate(11, 0); });

  TemplatePool::Register(TemplatePool::TARGET_CELL, [] { return TargetCell(); });
  TemplatePool::Register(TemplatePool::TARGET_BLOCK, [] { return TargetBlock(); });
  TemplatePool::Register(TemplatePool::START_BLOCK_RANGE, [] { return BlockRangeIcon(); });
  // Both bursts share one builder and differ in colour and life: 1.5 s for a removed target, a
  // shorter 0.6 s for a lost keep block.
  TemplatePool::Register(TemplatePool::EFFECT_REMOVE_TARGET_BLOCK, [] { return Burst("RemoveTargetBlock", Color::Hex(0xff4d6d), 1.5f); });
  TemplatePool::Register(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK, [] { return KeepMarker(); });
  TemplatePool::Register(TemplatePool::EFFECT_KEEP_NUMBER_BLOCK_DESTROY, [] { return Burst("KeepNumberLost", Color::Hex(0x9aa3c7), 0.6f); });
  TemplatePool::Register(TemplatePool::EFFECT_FILL_TARGET_CELL, [] { return FillMarker(); });
  TemplatePool::Register(TemplatePool::EFFECT_MAKE_NUMBER, [] { return MakeNumberCopy(); });
  TemplatePool::Register(TemplatePool::EFFECT_COIN_FLY_WIN, [] { return CoinFlyWin(); });

  TemplatePool::Register(TemplatePool::POPUP_EDITOR, [] { return std::make_unique<LevelEditorPopup>(); });
  TemplatePool::Register(TemplatePool::EDITOR_CELL, [] { return EditorCell::BuildTemplate(); });
}
