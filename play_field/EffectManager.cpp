/*
 * Turns reward requests into pictures that fly to a counter. The named calls pick a template slot
 * and end in ShowFly, which checks the nodes and starts one coroutine per flight on the parent.
 * The coroutine waits, creates the picture, moves it and leaves a spark on the target. Nodes are
 * held across the waits as NodeRefs, since they can be destroyed meanwhile.
 */
#include "play_field/EffectManager.h"

#include "engine/random.h"

#include "engine/log.h"
#include "engine/task.h"
#include "engine/tween.h"
#include "shell/TemplatePool.h"

namespace {

// The slot is taken by value so that the coroutine keeps its own copy; a reference to the caller's
// string could dangle after the first wait.
eng::Task coFly(std::string slot, eng::NodeRef<eng::Node> parentRef, eng::NodeRef<eng::Node> targetRef,
                eng::Vec2 startPos, float delay) {
  if (delay > 0) co_await eng::WaitRealtime(delay);
  eng::Node* parent = parentRef.Get();
  eng::Node* target = targetRef.Get();
  if (!parent || !target) co_return;  // the counter went away before the flight began
  eng::Node* picture = TemplatePool::Instance()->Instantiate(slot, parent);
  if (!picture) co_return;
  picture->SetWorldPosition(startPos);
  // The destination is fixed now: a target that moves later is not followed.
  eng::Vec2 destination = target->WorldPosition();
  eng::TweenPtr move = eng::tween::MoveWorld(picture, destination, EffectManager::kFlightTime);
  move->SetEase(eng::Ease::InBack).SetUnscaled(true);
  eng::NodeRef<eng::Node> pictureRef(picture);
  co_await move;
  // The target is looked up again after the flight: if it is gone there is no spark, but the
  // picture is still removed.
  if (eng::Node* landed = targetRef.Get()) TemplatePool::Instance()->Instantiate(TemplatePool::EFFECT_COIN_FLY_SPARK, landed);
  if (eng::Node* p = pictureRef.Get()) p->Destroy();
}

}  // namespace

void EffectManager::ShowFly(const std::string& slot, eng::Node* parent, eng::Node* target, eng::Vec2 startPos,
                            float delay) {
  if (!parent || !target) {
    eng::LogError("EffectManager: a flight of " + slot + " needs a parent and a target");
    return;
  }
  parent->StartTask(coFly(slot, eng::NodeRef<eng::Node>(parent), eng::NodeRef<eng::Node>(target), startPos, delay));
}

void EffectManager::ShowCoinFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay) {
  ShowFly(TemplatePool::EFFECT_COIN_FLY, parent, target, startPos, delay);
}

void EffectManager::ShowCoinBurst(eng::Node* parent, eng::Node* target, eng::Vec2 fromWorld, int count, float spread,
                                  float startDelay) {
  // Checked before the loop, so a missing node ends the burst quietly instead of logging one error
  // per coin.
  if (!parent || !target) return;
  for (int i = 0; i < count; ++i) {
    // A spread of 0.2 gives offsets of up to 20 reference units on either axis. With ten coins and
    // no start delay, the last one leaves at 0.9 s and lands at 2.2 s.
    eng::Vec2 offset{eng::Rng().Range(-spread, spread) * kWorldUnit, eng::Rng().Range(-spread, spread) * kWorldUnit};
    ShowCoinFly(parent, target, fromWorld + offset, startDelay + 0.1f * i);
  }
}

void EffectManager::ShowHammerFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay) {
  ShowFly(TemplatePool::EFFECT_HAMMER_FLY, parent, target, startPos, delay);
}

void EffectManager::ShowRocketHFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay) {
  ShowFly(TemplatePool::EFFECT_ROCKET_H_FLY, parent, target, startPos, delay);
}

void EffectManager::ShowRocketVFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay) {
  ShowFly(TemplatePool::EFFECT_ROCKET_V_FLY, parent, target, startPos, delay);
}

void EffectManager::ShowFreezeFly(eng::Node* parent, eng::Node* target, eng::Vec2 startPos, float delay) {
  ShowFly(TemplatePool::EFFECT_FREEZE_FLY, parent, target, startPos, delay);
}
