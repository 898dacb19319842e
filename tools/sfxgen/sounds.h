#pragma once
// The game's sounds: named recipes that each render one track.
#include <functional>
#include <string>
#include <vector>

#include "tools/sfxgen/synth.h"

namespace sfx {

struct Sound {
  std::string name;
  std::function<Track()> make;
};

std::vector<Sound> Effects();  // Sounds/SFX/<name>.wav
std::vector<Sound> Music();    // Sounds/Music/<name>.wav, seamless loops

}  // namespace sfx
