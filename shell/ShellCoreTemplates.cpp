/*
 * Registers a factory for the SpritePool service; each pool it returns already has its art loaded.
 */
#include "shell/ShellCoreTemplates.h"

#include <memory>

#include "shell/LumSingleton.h"
#include "shell/SpritePool.h"

void RegisterShellCoreTemplates() {
  ServiceTemplates::Register(SpritePool::TypeName(), [] {
    auto pool = std::make_unique<SpritePool>();
    pool->FillFromArt();
    return std::unique_ptr<eng::Node>(std::move(pool));
  });
}
