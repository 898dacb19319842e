/*
 * Supplies the factory functions that TemplatePool calls to make blocks, coin markers and board
 * effects. A one-shot effect is a BoardEffect with a few images or texts and a play clip that
 * addresses those parts by name, so node names and track names have to agree. These clips depend
 * on nothing that varies between calls and are built once in a function-level static; the looping
 * glows take parameters and build a clip per node. Registration stores the factories first and
 * then marks the short-lived kinds for reuse.
 */
#include "play_field/PlayFieldTemplates.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/animator.h"
#include "engine/localization.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "play_field/Block.h"
#include "play_field/BoardEffect.h"
#include "shell/SceneKit.h"
#include "shell/SpritePool.h"
#include "shell/TemplatePool.h"

namespace {
using eng::AnimationClip;
using eng::AnimProperty;
using eng::Color;
using eng::Vec2;
using eng::ui::Image;

using SceneKit::AddImage;

// Effects are built on every merge and landing; each kind builds its clip once and shares it.
using SharedClip = std::shared_ptr<const AnimationClip>;
// Moves the finished clip into a const object, so the effects that share it cannot alter each
// other's animation.
SharedClip Share(AnimationClip clip) { return std::make_shared<const AnimationClip>(std::move(clip)); }

std::unique_ptr<eng::Node> MakeBlock() {
  auto block = std::make_unique<Block>();
  // The pool hands out the block with its view already built, so users of the template need not do
  // it.
  block->BuildView();
  return block;
}

// The coin marker on the upper right corner of a block.
std::unique_ptr<eng::Node> MakeBlockCoin() {
  auto coin = std::make_unique<eng::Node>("objCoin");
  coin->size = {46, 46};
  // The shadow is the coin sprite itself tinted translucent black and shifted by (2, -4). It is
  // added before the coin so that it lies beneath it.
  AddImage(coin.get(), "Shadow", "Sprites/Icons/coin", {46, 46}, {2, -4}, {0, 0, 0, 90});
  AddImage(coin.get(), "imgCoin", "Sprites/Icons/coin", {46, 46});
  return coin;
}

// A block that carries the coin marker from the start.
std::unique_ptr<eng::Node> MakeCoinBlock() {
  auto block = std::make_unique<Block>();
  block->BuildView();
  // Uses the same marker factory as the BLOCK_COIN template, so a coin looks alike whether it came
  // with the block or was added later.
  block->AddCoin(MakeBlockCoin());
  return block;
}

// A pale beam down the fired lane, in the block's colour.
std::unique_ptr<eng::Node> MakeOutline() {
  // The 0.4 given to BoardEffect equals the clip length below; change the two together, or the
  // effect and its animation no longer end at the same time.
  auto fx = std::make_unique<BoardEffect>("EffectOutline", 0.4f);
  // Shifted down by 390, half its height of 780, so the beam hangs from the effect's origin
  // instead of being centred on it.
  AddImage(fx.get(), "tintBeam", "Sprites/UI/lane_highlight", {126, 780}, {0, -390}, Color::White());
  // The lambda runs on the first call only; later effects just take another reference to the same
  // clip. Nothing in it may depend on the single effect being built.
  static const SharedClip shared = [] {
    AnimationClip clip;
    clip.name = BoardEffect::kPlayState;
    clip.length = 0.4f;
    clip.Track("tintBeam", AnimProperty::Alpha, {{0, 0.85f}, {0.08f, 0.7f}, {0.4f, 0}})
        .Track("tintBeam", AnimProperty::ScaleX, {{0, 1.0f}, {0.4f, 0.6f}});
    return Share(std::move(clip));
  }();
  fx->EnsureAnimator()->AddState(shared);
  return fx;
}

// Two puffs of dust at the block's feet and a soft ring.
std::unique_ptr<eng::Node> MakeCollision() {
  auto fx = std::make_unique<BoardEffect>("EffectCollision", 0.35f);
  AddImage(fx.get(), "Ring", "Sprites/Icons/glow", {190, 190}, {0, -10}, {255, 255, 255, 255});
  AddImage(fx.get(), "tintDustL", "Sprites/Icons/circle", {26, 26}, {-46, -60});
  AddImage(fx.get(), "tintDustR", "Sprites/Icons/circle", {26, 26}, {46, -60});
  AddImage(fx.get(), "DustL2", "Sprites/Icons/circle", {16, 16}, {-30, -64}, {255, 255, 255, 200});
  AddImage(fx.get(), "DustR2", "Sprites/Icons/circle", {16, 16}, {30, -64}, {255, 255, 255, 200});
  static const SharedClip shared = [] {
    AnimationClip clip;
    clip.name = BoardEffect::kPlayState;
    clip.length = 0.35f;
    // Offset tracks start at 0, so each puff sets off from where it was placed: the large left one
    // drifts from x -46 to -80, the small one from -30 to -78. The large puffs also grow from 0.6
    // to 1.4 as they fade, while the ring and the small puffs are gone by 0.3 s, shortly before
    // the clip ends.
    clip.Track("Ring", AnimProperty::Alpha, {{0, 0.45f}, {0.3f, 0}})
        .Track("Ring", AnimProperty::Scale, {{0, 0.8f}, {0.3f, 1.15f}})
        .Track("tintDustL", AnimProperty::OffsetX, {{0, 0}, {0.35f, -34}})
        .Track("tintDustR", AnimProperty::OffsetX, {{0, 0}, {0.35f, 34}})
        .Track("DustL2", AnimProperty::OffsetX, {{0, 0}, {0.35f, -48}})
        .Track("DustR2", AnimProperty::OffsetX, {{0, 0}, {0.35f, 48}})
        .Track("tintDustL", AnimProperty::Alpha, {{0, 0.9f}, {0.35f, 0}})
        .Track("tintDustR", AnimProperty::Alpha, {{0, 0.9f}, {0.35f, 0}})
        .Track("DustL2", AnimProperty::Alpha, {{0, 0.8f}, {0.3f, 0}})
        .Track("DustR2", AnimProperty::Alpha, {{0, 0.8f}, {0.3f, 0}})
        .Track("tintDustL", AnimProperty::Scale, {{0, 0.6f}, {0.35f, 1.4f}})
        .Track("tintDustR", AnimProperty::Scale, {{0, 0.6f}, {0.35f, 1.4f}});
    return Share(std::move(clip));
  }();
  fx->EnsureAnimator()->AddState(shared);
  return fx;
}

// Shards of the block burst outwards with a white flash.
std::unique_ptr<eng::Node> MakeDestroy() {
  // The images and the clip's tracks are both generated from this count, which keeps each shard
  // paired with its tracks.
  constexpr int kShards = 10;
  auto fx = std::make_unique<BoardEffect>("EffectDestroy", 0.55f);
  AddImage(fx.get(), "Flash", "Sprites/Icons/glow", {260, 260});
  for (int i = 0; i < kShards; ++i) {
    // Sizes alternate between 22 for even and 30 for odd shards, so the burst looks less regular.
    const float size = 22.0f + 8.0f * (i % 2);
    AddImage(fx.get(), "tintShard" + std::to_string(i), "Sprites/Icons/circle", {size, size});
  }
  static const SharedClip shared = [] {
    AnimationClip clip;
    clip.name = BoardEffect::kPlayState;
    clip.length = 0.55f;
    clip.Track("Flash", AnimProperty::Alpha, {{0, 0.9f}, {0.25f, 0}}).Track("Flash", AnimProperty::Scale, {{0, 0.5f}, {0.25f, 1.2f}});
    for (int i = 0; i < kShards; ++i) {
      // Ten shards stand 36 degrees apart, and the 0.3 radians turn the whole ring by about 17
      // degrees so that none flies straight along an axis.
      const float angle = 6.2831853f * i / kShards + 0.3f;
      // The distance cycles through 110, 140 and 170, which spreads the shards over three rings.
      const float reach = 110.0f + 30.0f * (i % 3);
      const std::string name = "tintShard" + std::to_string(i);
      // A shard covers three quarters of its way in the first 0.2 s and the rest in 0.35 s, so it
      // slows down. The height gets 10 extra at first and loses 30 by the end, like a fall. Shard
      // 0 (angle 0.3, reach 110) passes about (79, 34) and ends near (105, 3).
      clip.Track(name, AnimProperty::OffsetX, {{0, 0}, {0.2f, std::cos(angle) * reach * 0.75f}, {0.55f, std::cos(angle) * reach}})
          .Track(name, AnimProperty::OffsetY, {{0, 0}, {0.2f, std::sin(angle) * reach * 0.75f + 10}, {0.55f, std::sin(angle) * reach - 30}})
          .Track(name, AnimProperty::Alpha, {{0, 1}, {0.35f, 0.9f}, {0.55f, 0}})
          .Track(name, AnimProperty::Scale, {{0, 1.2f}, {0.55f, 0.4f}});
    }
    return Share(std::move(clip));
  }();
  fx->EnsureAnimator()->AddState(shared);
  return fx;
}

// The glow behind a block of 1024 and more: a pulsing halo, rays from 4096 on.
std::unique_ptr<eng::Node> MakeHighEffect(const std::string& name, Color halo, bool rays, float pulse) {
  // The duration is 0 here, unlike the one-shot effects, because the glow loops for as long as its
  // block shows it.
  auto fx = std::make_unique<BoardEffect>(name, 0.0f);
  AddImage(fx.get(), "Halo", "Sprites/Icons/glow", {230, 230}, {}, halo);
  // Not a shared static: the clip depends on `pulse` and `rays`, and a static would keep the
  // values of the first call for all four glows.
  AnimationClip clip;
  clip.name = BoardEffect::kPlayState;
  clip.length = pulse;
  clip.loop = true;
  // The first and last keys are equal, so the loop closes without a jump. With a pulse of 1.4 the
  // halo peaks at 0.7 s.
  clip.Track("Halo", AnimProperty::Alpha, {{0, 0.55f}, {pulse * 0.5f, 1.0f}, {pulse, 0.55f}})
      .Track("Halo", AnimProperty::Scale, {{0, 0.95f}, {pulse * 0.5f, 1.08f}, {pulse, 0.95f}});
  if (rays) {
    AddImage(fx.get(), "Rays", "Sprites/Icons/spark", {210, 210}, {}, halo.WithAlpha(130));
    AddImage(fx.get(), "Rays2", "Sprites/Icons/spark", {180, 180}, {}, Color(255, 255, 255, 90));
    // The two ray layers turn a quarter circle per loop in opposite directions. The restart is
    // seamless only with a sprite that looks the same after 90 degrees, which matters if the
    // picture or the angles are changed.
    clip.Track("Rays", AnimProperty::Rotation, {{0, 0}, {pulse, 90}}).Track("Rays2", AnimProperty::Rotation, {{0, 45}, {pulse, -45}});
  }
  fx->EnsureAnimator()->AddState(clip);
  return fx;
}

// "Nice!", "Great!", "Amazing!" over the merge centre.
std::unique_ptr<eng::Node> MakeCombo(int index) {
  // The index picks from both tables without a check, so it must be 0, 1 or 2.
  static const char* kTerms[] = {"Combo_Nice", "Combo_Great", "Combo_Amazing"};
  static const Color kColors[] = {Color::Hex(0xffe066), Color::Hex(0xffa94d), Color::Hex(0xff6b9d)};
  auto fx = std::make_unique<BoardEffect>("EffectCombo" + std::to_string(index + 2), 0.9f);
  // Shadow and label share this holder, so one set of tracks moves, scales and fades them as a
  // unit.
  auto* holder = fx->Add<eng::Node>("Holder");
  holder->size = {400, 100};
  const std::string text = eng::Loc().Get(kTerms[index]);
  // Bigger combos get bigger words: 52, 58 and 64 for the three indices.
  const int fontSize = 52 + 6 * index;
  auto* shadow = holder->Add<eng::ui::Text>("Shadow", text, fontSize);
  shadow->size = {400, 100};
  shadow->position = {3, -5};
  shadow->color = {30, 20, 60, 200};
  auto* label = holder->Add<eng::ui::Text>("txtCombo", text, fontSize);
  label->size = {400, 100};
  label->color = kColors[index];
  // One static serves all three combos, since text, colour and size live in the nodes and the clip
  // only addresses "Holder".
  static const SharedClip shared = [] {
    AnimationClip clip;
    clip.name = BoardEffect::kPlayState;
    clip.length = 0.9f;
    // The word pops to 1.25 of its size within 0.12 s, settles at 1 by 0.22 s and keeps rising
    // from 30 to 120. It stays opaque until 0.6 s and fades over the last 0.3 s.
    clip.Track("Holder", AnimProperty::Scale, {{0, 0.3f}, {0.12f, 1.25f}, {0.22f, 1.0f}, {0.9f, 1.0f}})
        .Track("Holder", AnimProperty::OffsetY, {{0, 30}, {0.22f, 70}, {0.9f, 120}})
        .Track("Holder", AnimProperty::Alpha, {{0, 1}, {0.6f, 1}, {0.9f, 0}});
    return Share(std::move(clip));
  }();
  fx->EnsureAnimator()->AddState(shared);
  return fx;
}

Color Palette(int number) { return Block::ColorOf(number); }
}  // namespace

void RegisterPlayFieldTemplates() {
  TemplatePool::Register(TemplatePool::GAME_BLOCK, MakeBlock);
  TemplatePool::Register(TemplatePool::COIN_BLOCK, MakeCoinBlock);
  TemplatePool::Register(TemplatePool::BLOCK_COIN, MakeBlockCoin);
  TemplatePool::Register(TemplatePool::EFFECT_OUTLINE, MakeOutline);
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_COLLISION, MakeCollision);
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_DESTROY, MakeDestroy);
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_1K, [] { return MakeHighEffect("Effect1K", Palette(1024), false, 1.4f); });
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_2K, [] { return MakeHighEffect("Effect2K", Palette(2048), false, 1.1f); });
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_4K, [] { return MakeHighEffect("Effect4K", Palette(4096), true, 2.4f); });
  // This glow has a fixed gold colour, where the three before it take theirs from the block of the
  // same number.
  TemplatePool::Register(TemplatePool::EFFECT_BLOCK_8K, [] { return MakeHighEffect("Effect8K", Color::Hex(0xffc93c), true, 1.8f); });
  // The list position is the combo index: entry 0 builds the effect named EffectCombo2, entry 2
  // EffectCombo4.
  TemplatePool::RegisterList(TemplatePool::EFFECT_COMBOS, {[] { return MakeCombo(0); }, [] { return MakeCombo(1); }, [] { return MakeCombo(2); }});
  // Every drop builds a block, and landings, drops, breaks and combos each build an effect that
  // lives a fraction of a second: finished ones are kept for the next.
  TemplatePool::MarkReusable(TemplatePool::GAME_BLOCK, 16);
  TemplatePool::MarkReusable(TemplatePool::EFFECT_BLOCK_COLLISION, 16);
  TemplatePool::MarkReusable(TemplatePool::EFFECT_OUTLINE, 8);
  TemplatePool::MarkReusable(TemplatePool::EFFECT_BLOCK_DESTROY, 8);
  // The looping glows, COIN_BLOCK and BLOCK_COIN are not marked for reuse.
  TemplatePool::MarkReusable(TemplatePool::EFFECT_COMBOS, 4);
}
