/*
 * Lets nodes tumble as Box2D bodies. AddBody copies a node's pose into a new body and kicks it;
 * from then on the body leads, and Step overwrites the node's position and rotation after each
 * advance. A node destroyed meanwhile is noticed through its NodeRef, and its body goes in the
 * same pass.
 */
#include "stage/TumbleWorld.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kGravity = -20.0f;  // a little livelier than the earth's, so the blocks clear the screen
constexpr float kPi = 3.14159265358979f;
}  // namespace

TumbleWorld::TumbleWorld() : world_(std::make_unique<b2World>(b2Vec2(0.0f, kGravity))) {}

// Defined here because the header only forward-declares b2World, and unique_ptr needs the complete
// type to delete it.
TumbleWorld::~TumbleWorld() = default;

void TumbleWorld::AddBody(eng::Node* node, float side, float angularDrag, eng::Vec2 impulse, eng::Vec2 point) {
  if (!node) return;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(node->position.x / kUnitsPerMetre, node->position.y / kUnitsPerMetre);
  def.angle = node->rotation * kPi / 180.0f;
  def.angularDamping = angularDrag;
  b2Body* body = world_->CreateBody(&def);
  b2PolygonShape box;
  const float half = std::max(side, 1.0f) / kUnitsPerMetre * 0.5f;
  box.SetAsBox(half, half);
  b2FixtureDef fixture;
  fixture.shape = &box;
  // A side of 200 units gives half = 1 m and an area of 4, so a density of 0.25.
  fixture.density = 1.0f / (4.0f * half * half);  // mass 1 whatever the size
  fixture.friction = 0.4f;
  fixture.restitution = 0.2f;
  body->CreateFixture(&fixture);
  const b2Vec2 at = body->GetWorldPoint(b2Vec2(point.x / kUnitsPerMetre, point.y / kUnitsPerMetre));
  body->ApplyLinearImpulse(b2Vec2(impulse.x, impulse.y), at, true);
  bodies_.push_back({eng::NodeRef<eng::Node>(node), body});
}

void TumbleWorld::Step(float dt) {
  if (dt <= 0 || bodies_.empty()) return;
  // Fixed sub-steps keep the result the same whatever the frame rate.
  constexpr float kStep = 1.0f / 60.0f;
  // A dt of 0.05 gives 3 steps. The small subtraction keeps rounding from turning a 1/60 s frame
  // into two; beyond 8 steps the steps grow longer instead.
  int steps = std::clamp(static_cast<int>(std::ceil(dt / kStep - 1e-4f)), 1, 8);
  for (int i = 0; i < steps; ++i) world_->Step(dt / static_cast<float>(steps), 6, 2);
  for (auto it = bodies_.begin(); it != bodies_.end();) {
    eng::Node* node = it->node.Get();
    if (!node || node->IsDestroyed()) {
      world_->DestroyBody(it->body);
      it = bodies_.erase(it);
      continue;
    }
    const b2Vec2 p = it->body->GetPosition();
    node->position = {p.x * kUnitsPerMetre, p.y * kUnitsPerMetre};
    node->rotation = it->body->GetAngle() * 180.0f / kPi;
    ++it;
  }
}
