// voltara_levelgen: makes the stage levels, or checks level files with the solver bot.
//   voltara_levelgen --out DIR [--seed S] [--from A] [--to B] [--eased FILE]
//                                                     write DIR/level_N.txt, A … B; FILE lists
//                                                     "LEVEL STEPS" lines of levels to ease
//   voltara_levelgen --check DIR [--from A] [--to B]             play each file, one line a level
// Both print one line per level: number, mission, the bot's result on each checked draw and its
// margin. --check exits 1 when any level is lost or unreadable.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "stage/StageSolver.h"
#include "tools/levelgen/LevelGenerator.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: voltara_levelgen --out DIR [--seed S] [--from A] [--to B]\n"
               "       voltara_levelgen --check DIR [--from A] [--to B]\n");
  return 2;
}

bool ReadInt(const char* text, int& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || v < 0 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

int Check(const std::string& dir, int from, int to) {
  int lost = 0;
  for (int n = from; n <= to; ++n) {
    const std::string path = dir + "/level_" + std::to_string(n) + ".txt";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    std::optional<LevelModel> level = in ? LevelModel::FromText(text.str(), &why) : std::nullopt;
    if (!level || !level->IsPlayable(&why)) {
      std::printf("level %d unreadable: %s\n", n, in ? why.c_str() : "no file");
      ++lost;
      continue;
    }
    float margin = 1;
    bool won = true;
    std::string runs;
    for (int d = 0; d < LevelGenerator::kCheckSeeds; ++d) {
      StageSolver::Report r = StageSolver::Play(*level, LevelGenerator::CheckSeed(n, d), LevelGenerator::kCheckPace);
      won = won && r.won;
      margin = std::min(margin, r.margin);
      runs += " [" + r.Describe() + "]";
    }
    if (!won) ++lost;
    std::printf("level %d %s %s margin=%.2f%s\n", n, MissionTypeName(level->mission).c_str(), won ? "won" : "LOST",
                static_cast<double>(won ? margin : 0.0f), runs.c_str());
  }
  return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, check, eased;
  int seed = 2026, from = 1, to = 400;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--out" && hasValue) out = argv[++i];
    else if (arg == "--check" && hasValue) check = argv[++i];
    else if (arg == "--eased" && hasValue) eased = argv[++i];
    else if (arg == "--seed" && hasValue) { if (!ReadInt(argv[++i], seed)) return Usage(); }
    else if (arg == "--from" && hasValue) { if (!ReadInt(argv[++i], from)) return Usage(); }
    else if (arg == "--to" && hasValue) { if (!ReadInt(argv[++i], to)) return Usage(); }
    else return Usage();
  }
  if (out.empty() == check.empty() || from < 1 || to < from) return Usage();
  if (!check.empty()) return Check(check, from, to);

  // Levels to start easier: "LEVEL STEPS" a line, '#' starts a comment.
  std::map<int, int> easing;
  if (!eased.empty()) {
    std::ifstream in(eased);
    if (!in) {
      std::fprintf(stderr, "levelgen: cannot read %s\n", eased.c_str());
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      int level = 0, steps = 0;
      if (fields >> level >> steps) easing[level] = steps;
      else std::fprintf(stderr, "levelgen: ignoring the line \"%s\" of %s\n", line.c_str(), eased.c_str());
    }
  }
  std::error_code made;
  std::filesystem::create_directories(out, made);
  if (made) {
    std::fprintf(stderr, "levelgen: cannot make the folder %s: %s\n", out.c_str(), made.message().c_str());
    return 1;
  }
  LevelGenerator generator(static_cast<uint64_t>(seed));
  int status = 0;
  for (int n = from; n <= to; ++n) {
    GeneratedLevel g = generator.Make(n, easing.count(n) ? easing[n] : 0);
    const std::string path = out + "/level_" + std::to_string(n) + ".txt";
    std::ofstream file(path, std::ios::binary);
    file << g.level.ToText() << "\n";
    if (!file) {
      std::fprintf(stderr, "levelgen: cannot write %s\n", path.c_str());
      status = 1;
    }
    std::printf("level %d %s map=%d target=%d/%d range=%zu queue=%zu cells=%zu hard=%d margin=%.2f landings=%d time=%.1fs attempts=%d\n",
                n, MissionTypeName(g.level.mission).c_str(), g.level.map, g.level.targetNumber, g.level.targetCount,
                g.level.blockRange.size(), g.level.nextNumbers.size(), g.level.cells.size(), g.level.hard,
                static_cast<double>(g.margin), g.landings, static_cast<double>(g.seconds), g.attempts);
    std::fflush(stdout);
  }
  return status;
}
