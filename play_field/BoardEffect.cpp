#include "play_field/BoardEffect.h"

#include <typeinfo>

#include "engine/animator.h"

BoardEffect::BoardEffect(std::string name, float lifetime) : eng::Node(std::move(name)), lifetime_(lifetime) {
  size = {0, 0};
}

void BoardEffect::OnCreated() {
  if (eng::Animator* animator = GetAnimator(); animator && animator->HasState(kPlayState)) animator->Play(kPlayState);
  if (lifetime_ > 0) Invoke(lifetime_, [this] { Destroy(); });
}

// Its lifetime is fixed when it is built; everything else is the node's own.
bool BoardEffect::CanBeReused() const { return typeid(*this) == typeid(BoardEffect); }
