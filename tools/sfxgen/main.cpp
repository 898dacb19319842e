// voltara_sfxgen: synthesises every sound of the game into <out>/Sounds/SFX and <out>/Sounds/Music.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/sfxgen/sounds.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A missing value or an unknown argument empties out, which leads to the usage message below.
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: voltara_sfxgen --out DIR\n");
    return 2;
  }
  // A failure here does not throw; it shows when WriteWav cannot open its file.
  std::error_code ec;
  fs::create_directories(fs::path(out) / "Sounds" / "SFX", ec);
  fs::create_directories(fs::path(out) / "Sounds" / "Music", ec);

  int status = 0;
  for (const sfx::Sound& sound : sfx::Effects()) {
    sfx::Track track = sound.make();
    // Fading comes first so that the peak is measured on the faded samples.
    track.FadeEdges(0.002);
    track.Normalize(-3.0);
    if (!track.WriteWav((fs::path(out) / "Sounds" / "SFX" / (sound.name + ".wav")).string())) status = 1;
  }
  for (const sfx::Sound& sound : sfx::Music()) {
    sfx::Track track = sound.make();
    // Written as rendered: Render has already set the level, and a fade would break the loop.
    if (!track.WriteWav((fs::path(out) / "Sounds" / "Music" / (sound.name + ".wav")).string())) status = 1;
  }
  return status;
}
