#pragma once
// Registers the service templates of the shell's core registries (the SpritePool with its art).
// The app calls it once at start-up, before the services are created.
void RegisterShellCoreTemplates();
