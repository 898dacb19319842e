// voltara_stagebot: plays stage levels through the real stage scene with the solver bot.
//   voltara_stagebot [--from A] [--to B] [--seed S]
// One line per level: number, mission, won or LOST, the bot's margin, landings, game time and
// score. Exits 1 when any level is lost.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/StageBot.h"
#include "stage/LevelManager.h"

namespace {

bool ReadInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || v < 0 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int from = 1, to = 400, seed = 7;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool ok = i + 1 < argc && ((arg == "--from" && ReadInt(argv[i + 1], from)) ||
                                     (arg == "--to" && ReadInt(argv[i + 1], to)) ||
                                     (arg == "--seed" && ReadInt(argv[i + 1], seed)));
    if (!ok) {
      std::fprintf(stderr, "usage: voltara_stagebot [--from A] [--to B] [--seed S]\n");
      return 2;
    }
    ++i;
  }
  int lost = 0;
  for (int n = from; n <= to; ++n) {
    std::string pattern = (std::filesystem::temp_directory_path() / "voltara_stagebot_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "stagebot: no temporary folder\n");
      return 1;
    }
    const StageSolver::Report r = StageBot::Play(n, static_cast<uint64_t>(seed), pattern);
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (!r.won) ++lost;
    std::printf("level %d %s %s margin=%.2f [%s]\n", n, "stage", r.won ? "won" : "LOST", static_cast<double>(r.margin),
                r.Describe().c_str());
    std::fflush(stdout);
  }
  return lost == 0 ? 0 : 1;
}
