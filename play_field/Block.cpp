/*
 * Turns a block's number into what the player sees: a face picture or an "M" label, a matching
 * shadow, a halo colour and, for high numbers, an extra effect node. BuildView puts the parts
 * together and gives the animator its states; SetNumber then fills them in, and on a block without
 * a view it stores the number and stops there. The animation methods pass a state name to the
 * animator and depend on the names used in BuildBlockClips. KeepBuiltState takes a snapshot of the
 * block's own fields, and RestoreBuiltState puts them back when the block is used again.
 */
#include "play_field/Block.h"

#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/animator.h"
#include "engine/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/MathUtil.h"
#include "shell/BlockPalette.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"

namespace {
using eng::AnimationClip;
using eng::AnimProperty;

// The idle state and the four short states, played on "Body" so that moves and punches of the
// block node itself never fight the animation.
std::vector<AnimationClip> BuildBlockClips() {
  std::vector<AnimationClip> clips;
  AnimationClip idle;
  idle.name = "New State";
  idle.length = 0.01f;
  // Single keys at time 0 describe the rest pose. Blink, for example, ends with Body at 0.82 and
  // imgBlink at 0.5, and this state brings them back to 1 and 0.
  idle.Track("Body", AnimProperty::Scale, {{0, 1}})
      .Track("Body", AnimProperty::ScaleX, {{0, 1}})
      .Track("Body", AnimProperty::ScaleY, {{0, 1}})
      .Track("Body", AnimProperty::Alpha, {{0, 1}})
      .Track("Body/imgBlink", AnimProperty::Alpha, {{0, 0}})
      .Track("Body/imgHalo", AnimProperty::Alpha, {{0, 0}});
  clips.push_back(idle);

  // The block being merged away lights up and shrinks as it slides into the centre.
  AnimationClip blink;
  blink.name = "Blink";
  blink.length = 0.1f;
  blink.Track("Body", AnimProperty::Scale, {{0, 1}, {0.1f, 0.82f}})
      .Track("Body/imgBlink", AnimProperty::Alpha, {{0, 0}, {0.04f, 1}, {0.1f, 0.5f}});
  clips.push_back(blink);

  AnimationClip loop;
  loop.name = "Blink Loop";
  loop.length = 0.7f;
  loop.loop = true;
  // The first and last keys are equal, so the loop repeats without a jump in brightness.
  loop.Track("Body/imgBlink", AnimProperty::Alpha, {{0, 0}, {0.35f, 0.75f}, {0.7f, 0}});
  clips.push_back(loop);

  // The merge centre pops.
  AnimationClip merge;
  merge.name = "Merge";
  merge.length = 0.32f;
  merge.Track("Body", AnimProperty::Scale, {{0, 1}, {0.08f, 1.26f}, {0.18f, 0.93f}, {0.26f, 1.04f}, {0.32f, 1}})
      .Track("Body/imgHalo", AnimProperty::Alpha, {{0, 0}, {0.06f, 1}, {0.32f, 0}})
      .Track("Body/imgHalo", AnimProperty::Scale, {{0, 0.8f}, {0.12f, 1.15f}, {0.32f, 1.3f}})
      .Track("Body/imgBlink", AnimProperty::Alpha, {{0, 0}, {0.05f, 0.15f}, {0.2f, 0}});
  clips.push_back(merge);

  // A block coming to rest squashes a little, weighted at its bottom.
  AnimationClip collision;
  collision.name = "Collision";
  collision.length = 0.2f;
  // Width grows while height shrinks. At 0.06 s a face 124 high loses about 17 units, nearly 9 of
  // them at the bottom when scaled about its centre; the offset of -8 keeps the bottom edge almost
  // still.
  collision.Track("Body", AnimProperty::ScaleX, {{0, 1}, {0.06f, 1.1f}, {0.13f, 0.97f}, {0.2f, 1}})
      .Track("Body", AnimProperty::ScaleY, {{0, 1}, {0.06f, 0.86f}, {0.13f, 1.03f}, {0.2f, 1}})
      .Track("Body", AnimProperty::OffsetY, {{0, 0}, {0.06f, -8}, {0.13f, 2}, {0.2f, 0}});
  clips.push_back(collision);
  return clips;
}

// Every block plays the same clips: they are built once and shared.
const std::vector<std::shared_ptr<const AnimationClip>>& BlockClips() {
  // The pointers are to const clips, so no block can alter an animation that the others are
  // playing.
  static const std::vector<std::shared_ptr<const AnimationClip>> shared = [] {
    std::vector<std::shared_ptr<const AnimationClip>> out;
    for (AnimationClip& clip : BuildBlockClips()) out.push_back(std::make_shared<const AnimationClip>(std::move(clip)));
    return out;
  }();
  return shared;
}
}  // namespace

Block::Block() : eng::Node("Block") { size = {kSize, kSize}; }

void Block::BuildView() {
  // A second call would add a second set of children, so it returns at once.
  if (body) return;
  body = Add<eng::Node>("Body");
  body->FillParent();

  // Children are added from back to front: shadow, halo, face, label, blink glow. Changing the
  // order changes what covers what.
  shadow = body->Add<eng::ui::Image>("shadow");
  shadow->FillParent();
  shadow->position = {0, -7};
  shadow->color = {0, 0, 0, 80};
  // Stays hidden until SetNumber gives it a picture to copy.
  shadow->SetActive(false);
  shadow->raycastTarget = false;

  // The glow behind the face when a merge lands on it.
  imgHalo = body->Add<eng::ui::Image>("imgHalo", SpritePool::Icon("glow"));
  imgHalo->size = {kSize * 1.9f, kSize * 1.9f};
  imgHalo->alpha = 0;
  imgHalo->raycastTarget = false;

  imgBlock = body->Add<eng::ui::Image>("imgBlock");
  imgBlock->FillParent();
  imgBlock->raycastTarget = false;

  txtNumber = body->Add<eng::ui::Text>("txtNumber", "", 46);
  txtNumber->FillParent();
  txtNumber->size = {-14, 0};
  txtNumber->autoShrink = true;
  txtNumber->SetActive(false);

  imgBlink = body->Add<eng::ui::Image>("imgBlink", SpritePool::Icon("glow"));
  imgBlink->size = {kSize * 1.7f, kSize * 1.7f};
  imgBlink->alpha = 0;
  imgBlink->raycastTarget = false;

  // The animator belongs to the block node, not to Body, which is why the clip paths start with
  // "Body".
  eng::Animator* animator = EnsureAnimator();
  for (const auto& clip : BlockClips()) animator->AddState(clip);
}

eng::Color Block::ColorOf(int number) {
  const BlockRgba& c = kBlockColors[BlockColorIndex(number)];
  return {c.r, c.g, c.b, c.a};
}

eng::Color Block::FaceColor() const { return ColorOf(number_); }

std::string Block::HighEffectSlot(int n) {
  // The steps below match exact numbers, so everything above 1024 other than 2048 and 4096 gets
  // the 8K effect, 65536 included.
  if (n < 1024) return {};
  if (n == 1024) return TemplatePool::EFFECT_BLOCK_1K;
  if (n == 2048) return TemplatePool::EFFECT_BLOCK_2K;
  if (n == 4096) return TemplatePool::EFFECT_BLOCK_4K;
  return TemplatePool::EFFECT_BLOCK_8K;
}

void Block::SetNumber(int n) {
  number_ = n;
  // The number is stored before this check, so the board rules can read it from a bare block too.
  if (!HasView()) return;
  shadow->SetActive(true);
  imgBlock->color = eng::Color::White();
  SpritePool* pool = SpritePool::Instance();
  if (n < kLabelFrom) {
    const int k = MathUtil::PowerOfTwo(n);
    // The picture list starts at exponent 1, so k = 3 takes blocks[2]. The check keeps an exponent
    // below 1 or past the list from indexing outside it.
    if (k >= 1 && k - 1 < static_cast<int>(pool->blocks.size())) {
      imgBlock->sprite = pool->blocks[static_cast<size_t>(k - 1)];
    } else {
      imgBlock->sprite = pool->BlockSprite(n);  // logs the odd number, shows the nearest face
    }
    txtNumber->SetActive(false);
  } else {
    imgBlock->sprite = pool->blockBlack;
    // Whole multiples of 2^20: 2^22 gives "4M" and the highest board number, 2^30, gives "1024M".
    txtNumber->SetText(std::to_string(n / kLabelFrom) + "M");
    txtNumber->SetActive(true);
  }
  // Has to follow the branches above, since the shadow takes its outline from the face just
  // chosen.
  shadow->sprite = imgBlock->sprite;
  imgHalo->color = FaceColor();

  if (n >= 1024) {
    // The old effect goes first, otherwise a block growing from 1024 to 2048 would carry both.
    if (objHighEffect) {
      objHighEffect->SetActive(false);
      objHighEffect->Destroy();
      objHighEffect = nullptr;
    }
    objHighEffect = TemplatePool::Instance()->Instantiate(HighEffectSlot(n), this);
    if (objHighEffect) {
      objHighEffect->scale = {1, 1};
      objHighEffect->SetSiblingIndex(0);  // the glow sits behind the face
    }
  }
}

void Block::AddCoin() {
  // A block carries at most one coin; a second call changes nothing.
  if (hasCoin_ || objCoin) return;
  hasCoin_ = true;
  objCoin = TemplatePool::Instance()->Instantiate(TemplatePool::BLOCK_COIN, this);
  if (objCoin) objCoin->position = {37, 37};
}

void Block::AddCoin(std::unique_ptr<eng::Node> marker) {
  // The marker is taken by value, so one that is refused here is destroyed on return. Once
  // accepted, the node tree owns it and objCoin only points to it.
  if (hasCoin_ || objCoin || !marker) return;
  hasCoin_ = true;
  objCoin = AddChild(std::move(marker));
  objCoin->position = {37, 37};
}

void Block::RemoveCoin() {
  if (!hasCoin_ || !objCoin) return;
  // The pointer and the flag are both reset after the marker goes, which lets AddCoin work again
  // later.
  objCoin->SetActive(false);
  objCoin->Destroy();
  objCoin = nullptr;
  hasCoin_ = false;
}

// Compares the exact type: a derived class may hold state that the snapshot below does not cover,
// so it is refused unless it overrides this.
bool Block::CanBeReused() const { return typeid(*this) == typeid(Block); }

void Block::KeepBuiltState() {
  eng::Node::KeepBuiltState();
  // The values are listed in the order of Built's members; a field added there must be added here
  // and in RestoreBuiltState as well. Nodes are remembered by pointer, not copied.
  built_ = std::make_unique<Built>(Built{x, y, isLive, effect, objHighEffect, objCoin, number_, hasCoin_, mergeCells_});
}

void Block::RestoreBuiltState() {
  eng::Node::RestoreBuiltState();
  // Without a snapshot the block's own fields stay as they are.
  if (!built_) return;
  const Built& b = *built_;
  x = b.x;
  y = b.y;
  isLive = b.isLive;
  effect = b.effect;
  objHighEffect = b.objHighEffect;
  objCoin = b.objCoin;
  // Assigned directly rather than through SetNumber, so restoring creates no new effect node.
  number_ = b.number;
  hasCoin_ = b.hasCoin;
  mergeCells_ = b.mergeCells;
}

void Block::Play(const std::string& state) {
  // A block without an animator ignores the request, so callers need not check for a view.
  if (eng::Animator* animator = GetAnimator()) animator->Play(state);
}

void Block::Blink() { Play("Blink"); }
void Block::AnimBlinkLoop() { Play("Blink Loop"); }
void Block::AnimDefault() { Play("New State"); }
void Block::AnimMerge() { Play("Merge"); }
void Block::AnimCollision() { Play("Collision"); }

void Block::PunchScale() {
  // Starts from full size, so a punch that interrupts another does not begin at a scale in
  // between.
  scale = {1, 1};
  eng::tween::PunchScale(this, {0.5f, 0.5f}, 0.2f, 10, 1.0f);
}
