/*
 * Builds one node tree per board map and registers the builders as a list indexed by map number. A
 * tree holds the artwork and three tinted copies of one neon sprite at the same place and size.
 * The animator on the copies' parent picks the visible colour through their alpha, so the game
 * only has to play a state by name.
 */
#include "stage/StageMapTemplates.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/ui/image.h"
#include "stage/MapShapes.h"
#include "shell/TemplatePool.h"

namespace {

using eng::AnimationClip;
using eng::AnimProperty;
using eng::Color;
using eng::Vec2;
using eng::ui::Image;

// 650 / 5 and 780 / 6 both give 130, so the artwork covers the grid with square cells of 130
// units.
constexpr Vec2 kMapSize{650, 780};
// The middle of the 5 x 6 cells in the board node: the block layer sits at (0, 55) and the cells'
// centres run from y -415 to 235 in it.
constexpr Vec2 kCellsCentre{0, 55 - 90};

Image* AddImage(eng::Node* parent, const std::string& name, const std::string& sprite, Color color) {
  auto* image = parent->Add<Image>(name, eng::LoadSprite(sprite));
  image->size = kMapSize;
  image->position = kCellsCentre;
  image->color = color;
  // The image takes no pointer hits, so touches meant for the board are not caught by the artwork
  // or the neon.
  image->raycastTarget = false;
  return image;
}

// The tracks find their targets by child name, so these names must match the images added in
// MakeMap. Each clip sets the alpha of all three images; otherwise a colour from the previous
// state would stay lit.
void AddNeonStates(eng::Node* neon) {
  eng::Animator* animator = neon->EnsureAnimator();
  AnimationClip open;
  open.name = "Stage Neon Open";
  open.length = 2.4f;
  open.loop = true;
  open.Track("Open", AnimProperty::Alpha, {{0, 0.55f}, {1.2f, 0.9f}, {2.4f, 0.55f}})
      .Track("Warning", AnimProperty::Alpha, {{0, 0}})
      .Track("Ceremony", AnimProperty::Alpha, {{0, 0}});
  animator->AddState(open);

  AnimationClip warning;
  warning.name = "Stage Neon Warning";
  warning.length = 0.5f;
  warning.loop = true;
  warning.Track("Open", AnimProperty::Alpha, {{0, 0.2f}})
      .Track("Warning", AnimProperty::Alpha, {{0, 0.25f}, {0.25f, 1}, {0.5f, 0.25f}})
      .Track("Ceremony", AnimProperty::Alpha, {{0, 0}});
  animator->AddState(warning);

  AnimationClip ceremony;
  ceremony.name = "Stage Neon Ceremony";
  ceremony.length = 1.6f;
  // The gold's last key is 1 at 1.0 s, so it holds steady for the clip's remaining 0.6 s.
  ceremony.Track("Open", AnimProperty::Alpha, {{0, 0}})
      .Track("Warning", AnimProperty::Alpha, {{0, 0}})
      .Track("Ceremony", AnimProperty::Alpha, {{0, 0}, {0.15f, 1}, {0.35f, 0.3f}, {0.55f, 1}, {0.75f, 0.3f}, {1.0f, 1}})
      .Track("", AnimProperty::Scale, {{0, 1}, {0.15f, 1.03f}, {0.5f, 1}});
  animator->AddState(ceremony);
  animator->Play("Stage Neon Open");
}

std::unique_ptr<eng::Node> MakeMap(int map) {
  auto root = std::make_unique<eng::Node>("Map " + std::to_string(map));
  root->FillParent();
  const std::string sprite = "Sprites/Maps/map_" + std::to_string(map);
  AddImage(root.get(), "Artwork", sprite, Color::White());
  eng::Node* neon = root->Add<eng::Node>("Neon On");
  neon->FillParent();
  AddImage(neon, "Open", sprite + "_neon", Color{90, 220, 255, 255});
  AddImage(neon, "Warning", sprite + "_neon", Color{255, 70, 90, 255});
  AddImage(neon, "Ceremony", sprite + "_neon", Color{255, 214, 90, 255});
  AddNeonStates(neon);
  return root;
}

}  // namespace

void RegisterStageMapTemplates() {
  std::vector<TemplatePool::Factory> maps;
  // The bound is inclusive because entry 0 is the full board, so the list has kCount + 1 entries.
  // The number is captured by value, as the factories run after the loop variable is gone.
  for (int map = 0; map <= MapShapes::kCount; ++map) maps.push_back([map] { return MakeMap(map); });
  TemplatePool::RegisterList(TemplatePool::MAPS, std::move(maps));
}
