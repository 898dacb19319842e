/*
 * Plays one item effect out of tweened pictures and then destroys itself. The constructor only
 * stores the kind; Start adds the pictures, sets their tweens going and books the removal after
 * Length(kind). Length is public and static, so a caller can time its own step to an effect.
 * Neither the node nor its pictures take taps, so they do not get in the way of the board.
 */
#include "play_field/ItemEffect.h"

#include "engine/tween.h"
#include "engine/ui/image.h"
#include "shell/PopupKit.h"

namespace {
const char* NameOf(ItemEffect::Kind kind) {
  switch (kind) {
    case ItemEffect::Kind::Hammer: return "EffectHammer";
    case ItemEffect::Kind::RocketH: return "EffectRocketH";
    case ItemEffect::Kind::RocketV: return "EffectRocketV";
    case ItemEffect::Kind::HammerBlocked: return "EffectHammerBlocked";
  }
  return "ItemEffect";
}

eng::ui::Image* AddPicture(eng::Node* parent, const char* name, const char* sprite, eng::Vec2 size,
                           eng::Color color = eng::Color::White()) {
  auto* image = PopupKit::AddIcon(parent, name, sprite, {}, size);
  image->color = color;
  image->raycastTarget = false;
  return image;
}
}  // namespace

// The base is built before the kind field, so the name is taken from the parameter k.
ItemEffect::ItemEffect(Kind k) : eng::Node(NameOf(k)), kind(k) {
  size = {0, 0};
  blocksRaycasts = false;
}

float ItemEffect::Length(Kind kind) {
  switch (kind) {
    case Kind::Hammer: return 0.7f;
    case Kind::RocketH:
    case Kind::RocketV: return 0.6f;
    case Kind::HammerBlocked: return 0.6f;
  }
  return 0.6f;
}

void ItemEffect::Start() {
  using namespace eng;
  const float life = Length(kind);
  switch (kind) {
    case Kind::Hammer:
    case Kind::HammerBlocked: {
      // A flash ring under the head, the hammer swinging down onto the cell.
      auto* ring = AddPicture(this, "imgRing", "Sprites/Icons/circle", {60, 60}, Color::Hex(0xfff3b0));
      ring->alpha = 0;
      auto seq = tween::MakeSequence(ring);
      // The ring waits out the 0.18 seconds of the hammer's swing, so it flashes at the moment of
      // the blow; then it grows to three times its size as it fades, done at 0.53.
      seq->AppendInterval(0.18f);
      seq->AppendCallback([ring] { ring->alpha = 0.9f; });
      seq->Append(tween::Scale(ring, {3.0f, 3.0f}, 0.35f));
      seq->Join(tween::Fade(ring, 0, 0.35f));
      auto* hammer = AddPicture(this, "imgHammer", "Sprites/Icons/hammer", {130, 130});
      hammer->position = {46, 46};
      hammer->rotation = -50;
      auto swing = tween::MakeSequence(hammer);
      swing->Append(tween::Rotate(hammer, 35, 0.18f));
      swing->Join(tween::Move(hammer, {20, 20}, 0.18f));
      if (kind == Kind::HammerBlocked) {
        // It bounces back off the block, and a lock shows that the block holds.
        swing->Append(tween::Rotate(hammer, -30, 0.2f));
        auto* lock = AddPicture(this, "imgLock", "Sprites/Icons/lock", {72, 72});
        lock->scale = {0.2f, 0.2f};
        tween::Scale(lock, {1, 1}, 0.2f)->SetDelay(0.18f).SetEase(Ease::OutBack);
        // The delay counts from the start: with a life of 0.6 the lock fades from 0.4 to 0.6.
        tween::Fade(lock, 0, 0.2f)->SetDelay(life - 0.2f);
      }
      swing->AppendInterval(0.1f);
      swing->Append(tween::Fade(hammer, 0, 0.2f));
      break;
    }
    case Kind::RocketH:
    case Kind::RocketV: {
      const bool horizontal = kind == Kind::RocketH;
      // A bright streak along the row (or lane) and two rockets flying out to both ends.
      auto* streak = AddPicture(this, "imgBlast", "Sprites/UI/white", horizontal ? Vec2{kBlastLength, 40} : Vec2{40, kBlastLength},
                                Color::Hex(0xffd36b));
      // Starts at a twentieth of its length, 45 of 900 units, and shoots out both ways from the
      // centre.
      streak->scale = horizontal ? Vec2{0.05f, 1} : Vec2{1, 0.05f};
      tween::Scale(streak, {1, 1}, 0.25f)->SetEase(Ease::OutCubic);
      tween::Fade(streak, 0, 0.3f)->SetDelay(0.3f);
      const char* sprite = horizontal ? "Sprites/Icons/rocket_h" : "Sprites/Icons/rocket_v";
      for (int side = -1; side <= 1; side += 2) {
        auto* rocket = AddPicture(this, side < 0 ? "imgRocketA" : "imgRocketB", sprite, {96, 96});
        // Both rockets use one picture, so the one flying left or down is mirrored to point its
        // own way.
        if (horizontal && side < 0) rocket->scale = {-1, 1};
        if (!horizontal && side < 0) rocket->scale = {1, -1};
        const Vec2 to = horizontal ? Vec2{side * kBlastLength * 0.5f, 0} : Vec2{0, side * kBlastLength * 0.5f};
        tween::Move(rocket, to, 0.45f)->SetEase(Ease::InQuad);
        // The fade begins just before the flight ends at 0.45 and is over at 0.57, within the life
        // of 0.6.
        tween::Fade(rocket, 0, 0.15f)->SetDelay(0.42f);
      }
      break;
    }
  }
  Invoke(life, [this] { Destroy(); });
}
