// Whole-game figures: endless games played headless by a simple bot through the real scene code,
// the frame cost of a busy board in the offscreen renderer, the cost of one save, and the peak
// memory of the process.
//
// The bot acts like a player between frames: it drops each new block as soon as it falls, into
// the lane whose top block carries the same number (else the lowest stack); it answers any open
// popup by clicking its start / free-continue / claim / restart buttons by name (or closing it),
// taps "tap to play", and starts a new game after a loss.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/kv_store.h"
#include "engine/renderer.h"
#include "engine/ui/button.h"
#include "play_field/BaseGameScene.h"
#include "play_field/DiePopup.h"
#include "play_field/PlayModel.h"
#include "play_field/SoloGameScene.h"
#include "play_field/TouchArea.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "shell/Indicator.h"
#include "shell/LumPopup.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// CPU time of the calling thread, in microseconds: on a loaded machine a frame's wall time also
// counts the time the thread waited for a core.
double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The process's peak resident memory so far (it never goes down), in MiB.
double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// CPU time of every thread of the process, user and system, in seconds.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[i];
}

// A fresh data folder for one run, removed again afterwards. Saves write to SQLite after every
// block, so the game runs use memory-backed /dev/shm when the machine has it.
class BenchFolder {
 public:
  BenchFolder(const std::string& tag, bool preferMemory) {
    std::error_code ec;
    const fs::path base =
        preferMemory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path_ = base / ("voltara-bench-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(path_, ec);
    fs::create_directories(path_, ec);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Path() const { return path_.string(); }
  bool InMemory() const { return path_.string().rfind("/dev/shm/", 0) == 0; }

 private:
  fs::path path_;
};

AppOptions GameOptions(const std::string& dataDir, uint64_t seed) {
  AppOptions options;
  options.headless = true;
  options.scene = Define::SCENE_GAME;
  options.dataDir = dataDir;
  options.seed = seed;
  return options;
}

SoloGameScene* CurrentSolo() { return dynamic_cast<SoloGameScene*>(BaseGameScene::Current()); }

// The first visible, interactable button of that name under root.
eng::ui::Button* FindButton(eng::Node* root, const std::string& name) {
  if (!root) return nullptr;
  eng::ui::Button* found = nullptr;
  root->ForEachDescendant([&](eng::Node* n) {
    if (found || n->Name() != name || !n->ActiveInHierarchy()) return;
    auto* button = dynamic_cast<eng::ui::Button*>(n);
    if (button && button->interactable) found = button;
  });
  return found;
}

// A tall board without a single pair of equal neighbours: lane x, row y holds 2^(x + 5 - y), so
// the tops of the lanes are 2, 4, 8, 16, 32 and every drop of a new block (2 … 32) fits one lane
// exactly and runs a chain of merges down it and across.
PlayModel TallBoard() {
  PlayModel model;
  for (int y = 0; y < Board::kRows - 1; ++y) {
    for (int x = 0; x < Board::kLanes; ++x) {
      CellModel cell;
      cell.x = x;
      cell.y = y;
      cell.blockNumber = 1 << (x + 5 - y);
      model.cells.push_back(cell);
    }
  }
  model.score = 12345;
  model.maxNumber = 512;
  model.speed = 30;
  model.selectedLane = 2;
  return model;
}

// Whether some lane's top block carries that number.
bool FitsALane(const Board& board, int number) {
  for (int lane = 0; lane < Board::kLanes; ++lane) {
    const Cell* landing = board.GetTopBlockCell(lane);
    const Cell* below = landing && landing->y > 0 ? board.GetCell(lane, landing->y - 1) : nullptr;
    if (below && below->block && below->block->Number() == number) return true;
  }
  return false;
}

int BlockCount(const Board& board) {
  int n = 0;
  for (const Cell& c : board.cells) n += c.block ? 1 : 0;
  return n;
}

class GameBot {
 public:
  // Seconds of game-clock patience after clicking a popup button before trying the next one
  // (long enough for closing animations and scene fades).
  static constexpr double kPopupPatience = 3.0;
  // A lost game with no popup on top: wait this long for one, then restart.
  static constexpr double kDieGrace = 1.0;
  // No progress (no drop, no popup, no restart) for this long: start over.
  static constexpr double kStuckAfter = 60.0;

  long long blocksDropped = 0;
  long long gamesStarted = 0;
  long long deaths = 0;   // every lost game, revived or not
  long long revives = 0;  // continues that brought the game back

  GameBot() : reviveId_(DiePopup::onRevive.Subscribe([this] { ++revives; })) {}
  ~GameBot() { DiePopup::onRevive.Unsubscribe(reviveId_); }
  GameBot(const GameBot&) = delete;
  GameBot& operator=(const GameBot&) = delete;
  long long popupActions = 0;
  long long restarts = 0;
  long long stuckRestarts = 0;

  // One decision, made between frames.
  void Step() {
    eng::Engine& engine = eng::Engine::Get();
    const double now = engine.RealTime();
    if (lastProgress_ < 0) lastProgress_ = now;
    if (now - lastProgress_ > kStuckAfter) {
      ++stuckRestarts;
      Restart(now);
      return;
    }
    if (Indicator::Instance()->IsFading()) return;  // a scene change is under way

    SoloGameScene* scene = Scene(now);
    if (!scene) {
      // Another scene (a "home" path): back to a new game.
      if (now - restartAt_ > kPopupPatience) Restart(now);
      return;
    }
    const GameState state = scene->GetGameState();
    if (!counted_ && state == GameState::Playing) {
      counted_ = true;
      ++gamesStarted;
    }
    if (state == GameState::Die && !lost_) {
      lost_ = true;
      lostAt_ = now;
      ++deaths;
    } else if (state != GameState::Die) {
      lost_ = false;
    }

    if (!LumPopup::listPopup.empty()) {
      AnswerPopup(LumPopup::listPopup.back(), now);
      return;
    }
    switch (state) {
      case GameState::Die:
        if (now - lostAt_ > kDieGrace && now - restartAt_ > kPopupPatience) Restart(now);
        break;
      case GameState::Playing:
        Drop(*scene);
        break;
      default:
        if (eng::ui::Button* tap = dynamic_cast<eng::ui::Button*>(scene->tapToPlay);
            tap && tap->ActiveInHierarchy() && now - tappedAt_ > 0.5) {
          tap->Click();
          tappedAt_ = now;
          lastProgress_ = now;
        }
        break;
    }
  }

 private:
  // The game scene, kept between frames: looking it up walks the whole node tree, which costs more
  // than a frame of the game, so it is looked up again only when the old one is gone (at most
  // every quarter second).
  SoloGameScene* Scene(double now) {
    if (SoloGameScene* s = scene_.Get(); s && !s->IsDestroyed()) return s;
    if (now - lookedUpAt_ < 0.25) return nullptr;
    lookedUpAt_ = now;
    SoloGameScene* s = CurrentSolo();
    if (s) {
      scene_ = s;
      counted_ = false;
      lost_ = false;
    }
    return s;
  }

  // A new game: the game-over banner's restart button when it shows, else the scene loader.
  void Restart(double now) {
    ++restarts;
    restartAt_ = now;
    lastProgress_ = now;
    SoloGameScene* scene = scene_.Get();
    if (eng::ui::Button* b = scene && !scene->IsDestroyed() ? FindButton(scene->gameOver, "btnRestart") : nullptr) {
      b->Click();
      return;
    }
    GameData::Instance()->isRestart = true;
    eng::Engine::Get().LoadSceneAsync(Define::SCENE_GAME);
  }

  void AnswerPopup(LumPopup* popup, double now) {
    if (popup != popup_.Get()) {
      popup_ = popup;
      step_ = 0;
      actedAt_ = -1e9;
    }
    if (popup->IsClosed() || now - actedAt_ < kPopupPatience) return;
    // The revive offer: continue for free while offered, else give up to the result. Elsewhere:
    // start, claim, play again, resume. Never a button that leaves the game (home, title).
    static const std::vector<std::string> kRevive = {"btnRewardAds", "btnClose"};
    static const std::vector<std::string> kOther = {"btnStart", "btnClaim", "btnRestart", "btnPLay", "btnOK"};
    const std::vector<std::string>& names = popup->Name() == "DiePopup" ? kRevive : kOther;
    actedAt_ = now;
    lastProgress_ = now;
    ++popupActions;
    while (step_ < names.size()) {
      eng::ui::Button* b = FindButton(popup, names[step_++]);
      if (b) {
        b->Click();
        return;
      }
    }
    popup->Close();
  }

  void Drop(SoloGameScene& scene) {
    Block* falling = scene.newBlock;
    if (!falling || !falling->isLive || !scene.touchEnable || !scene.isBlockFalldown || scene.IsFiring()) return;
    if (lastBlock_.Get() == falling) return;  // already answered; it falls on its own
    lastBlock_ = falling;
    // A finger released over the lane, as the touch area reports it.
    const int lane = ChooseLane(scene, falling->Number());
    eng::PointerEvent release;
    release.position = release.pressPosition = scene.BlockLayerToWorld(Board::CellPosition(lane, 0));
    TouchArea::OnLaneFire.Raise(lane, release);
    ++blocksDropped;
    lastProgress_ = eng::Engine::Get().RealTime();
  }

  // The reachable lane whose top block equals the number (lowest first), else the lowest stack;
  // ties go to the lane nearest the current one.
  static int ChooseLane(const SoloGameScene& scene, int number) {
    const int from = scene.selectedLane;
    int best = from;
    long bestRank = -1;
    for (int lane = 0; lane < Board::kLanes; ++lane) {
      bool reachable = true;
      for (int l = std::min(from, lane); l <= std::max(from, lane); ++l) reachable = reachable && scene.CheckMovable(l);
      const Cell* landing = reachable ? scene.GetTopBlockCell(lane) : nullptr;
      if (!landing) continue;
      const Cell* below = landing->y > 0 ? scene.GetCell(lane, landing->y - 1) : nullptr;
      const bool match = below && below->block && below->block->Number() == number;
      // Higher rank is better: a match, then a low landing row, then closeness.
      const long rank = (match ? 1000 : 0) + (Board::kRows - landing->y) * 10 + (Board::kLanes - std::abs(lane - from));
      if (rank > bestRank) {
        bestRank = rank;
        best = lane;
      }
    }
    return best;
  }

  uint64_t reviveId_ = 0;
  eng::NodeRef<SoloGameScene> scene_;
  eng::NodeRef<LumPopup> popup_;
  eng::NodeRef<Block> lastBlock_;
  size_t step_ = 0;
  double actedAt_ = -1e9;
  double restartAt_ = -1e9;
  double tappedAt_ = -1e9;
  double lostAt_ = 0;
  double lookedUpAt_ = -1e9;
  double lastProgress_ = -1;
  bool counted_ = false;
  bool lost_ = false;
};

// (a) Endless games headless with no renderer: simulated seconds per wall-clock second.
void BM_EndlessGamesHeadless(benchmark::State& state) {
  const double simSeconds = static_cast<double>(state.range(0));
  const int frames = static_cast<int>(std::lround(simSeconds * 60.0));
  BenchFolder folder("endless", true);
  GameApp app(GameOptions(folder.Path(), 20240601));
  if (!app.Boot(nullptr)) {
    state.SkipWithError("boot failed");
    return;
  }
  GameBot bot;
  double wallSeconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double cpu0 = ProcessCpuSeconds();
    for (int i = 0; i < frames; ++i) {
      bot.Step();
      app.Frame(kFrame);
    }
    // The clock stops when every save of the run is in the file.
    eng::Prefs().WaitForBackgroundWrite();
    wallSeconds += MicrosSince(t0) / 1e6;
    cpuSeconds += ProcessCpuSeconds() - cpu0;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["sim_s_per_wall_s"] = simSeconds * iterations / wallSeconds;
  // The game's thread and the store's writer thread together.
  state.counters["process_cpu_s"] = cpuSeconds;
  state.counters["frame_us"] = wallSeconds * 1e6 / (frames * iterations);
  state.counters["sim_s"] = simSeconds * iterations;
  state.counters["games_started"] = static_cast<double>(bot.gamesStarted);
  state.counters["deaths"] = static_cast<double>(bot.deaths);
  state.counters["revives"] = static_cast<double>(bot.revives);
  state.counters["games_ended"] = static_cast<double>(bot.deaths - bot.revives);
  state.counters["blocks_dropped"] = static_cast<double>(bot.blocksDropped);
  state.counters["popup_actions"] = static_cast<double>(bot.popupActions);
  state.counters["restarts"] = static_cast<double>(bot.restarts);
  state.counters["stuck_restarts"] = static_cast<double>(bot.stuckRestarts);
  state.counters["data_on_shm"] = folder.InMemory() ? 1 : 0;
  state.counters["peak_rss_mib_so_far"] = PeakRssMiB();
  state.SetLabel(folder.InMemory() ? "data folder on /dev/shm" : "data folder on temp dir");
  app.Shutdown();
}
BENCHMARK(BM_EndlessGamesHeadless)->Arg(3600)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under (a): the game scene headless with nothing happening (the start popup of a new
// game stays open), so the frame costs only the walk over the node tree, the looping animations
// and the engine's own bookkeeping.
void BM_IdleGameFrameHeadless(benchmark::State& state) {
  BenchFolder folder("idle", true);
  GameApp app(GameOptions(folder.Path(), 5));
  if (!app.Boot(nullptr)) {
    state.SkipWithError("boot failed");
    return;
  }
  for (int i = 0; i < 300; ++i) app.Frame(kFrame);
  for (auto _ : state) app.Frame(kFrame);
  long long nodes = 0, active = 0;
  eng::Engine::Get().ForEachNode([&](eng::Node* n) {
    ++nodes;
    active += n->ActiveInHierarchy() ? 1 : 0;
  });
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["active_nodes"] = static_cast<double>(active);
  state.counters["popups_open"] = static_cast<double>(LumPopup::GetPopupCount());
  state.counters["sim_s_per_wall_s_ceiling"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrame, benchmark::Counter::kIsRate);
  app.Shutdown();
}
BENCHMARK(BM_IdleGameFrameHeadless)->Unit(benchmark::kMicrosecond);

// Puts the tall board in the store and loads the game scene so it restores it.
void LoadTallBoard(int fallingNumber = 2) {
  PlayModel model = TallBoard();
  model.nextBlock = fallingNumber;
  eng::Prefs().SetString(Define::GAME_STATUS, model.ToJsonText());
  GameData::Instance()->isRestart = false;
  eng::Engine::Get().LoadSceneNow(Define::SCENE_GAME);
}

// Frames until the restored game is under way (the bot taps "tap to play"); false on a timeout.
bool PlayUntilPlaying(GameApp& app, GameBot& bot) {
  for (int i = 0; i < 600; ++i) {
    SoloGameScene* scene = CurrentSolo();
    if (scene && scene->GetGameState() == GameState::Playing && BlockCount(*scene) > 0) return true;
    bot.Step();
    app.Frame(kFrame);
  }
  return false;
}

// One timed frame of (b): its cost, split into the game's logic (input, updates, tweens, tasks)
// and the rest (drawing, end-of-frame tasks, teardown), with what happened in it.
struct BusyFrame {
  int index = 0;
  double us = 0, cpuUs = 0, logicUs = 0;
  int mergesStarted = 0;
  bool afterLoad = false;  // the first timed frame after the board was loaded again
  int activeNodes = 0;
  eng::Renderer::FrameStats draw;
};

// The worst frames, the ones the p99 is made of, one line each; VOLTARA_BUSY_FRAMES=FILE also
// writes every frame as CSV.
void ReportBusyFrames(const std::vector<BusyFrame>& frames) {
  std::vector<const BusyFrame*> worst;
  for (const BusyFrame& f : frames) worst.push_back(&f);
  std::sort(worst.begin(), worst.end(), [](const BusyFrame* a, const BusyFrame* b) { return a->us > b->us; });
  if (worst.size() > 10) worst.resize(10);
  std::printf("busy-board worst frames (p99 = the 6th):\n");
  std::printf("%5s %7s %7s %7s %6s %4s %5s %5s %4s %8s %8s %8s %8s %8s %4s %7s %4s %7s %4s %4s\n", "frame", "us",
              "cpu_us", "logic", "merges", "load", "nodes", "boxes", "whole", "damage", "blended", "faded", "stretch",
              "culled", "sdl", "calls", "made", "made_px", "text", "snap");
  auto line = [](FILE* out, const BusyFrame& f, const char* fmt) {
    const auto& d = f.draw;
    std::fprintf(out, fmt, f.index, f.us, f.cpuUs, f.logicUs, f.mergesStarted, int(f.afterLoad), f.activeNodes,
                 d.damageBoxes, int(d.whole), d.damagePixels, d.blended, d.faded, d.stretched, d.culled, d.sdlCalls, d.calls,
                 d.piecesMade, d.piecePixels, d.textsMade, int(d.snapshotTaken) + 2 * int(d.restored) +
                     4 * int(d.underTaken) + 8 * int(d.underRestored));
  };
  for (const BusyFrame* f : worst) {
    line(stdout, *f, "%5d %7.0f %7.0f %7.0f %6d %4d %5d %5d %4d %8lld %8lld %8lld %8lld %8lld %4d %7d %4d %7lld %4d %4d\n");
  }
  if (const char* path = std::getenv("VOLTARA_BUSY_FRAMES")) {
    if (FILE* out = std::fopen(path, "w")) {
      std::fprintf(out, "frame,us,cpu_us,logic_us,merges,load,nodes,boxes,whole,damage_px,blended,faded,stretched,"
                        "culled,sdl_calls,calls,pieces_made,piece_px,texts_made,snapshot\n");
      for (const BusyFrame& f : frames) {
        line(out, f, "%d,%.1f,%.1f,%.1f,%d,%d,%d,%d,%d,%lld,%lld,%lld,%lld,%lld,%d,%d,%d,%lld,%d,%d\n");
      }
      std::fclose(out);
    }
  }
}

// (b) The frame cost of a busy board (tall stacks, chains of merges, effects, score texts) in the
// offscreen renderer at 750 x 1334. The tall board is loaded from the saved game with a falling
// number that fits one lane (2, 4, 8, 16, 32 in turn); the bot drops it there, which sets off a
// chain of merges down and across the stacks; when the chain is over (or the game is lost) the
// board is loaded again. Only frames of a running game (state Playing) are timed: the
// tap-to-play pause after each load is left out.
void BM_BusyBoardFrameOffscreen(benchmark::State& state) {
  BenchFolder folder("busy", true);
  auto renderer = eng::Renderer::CreateOffscreen(750, 1334);
  GameApp app(GameOptions(folder.Path(), 7));
  if (!app.Boot(renderer.get())) {
    state.SkipWithError("boot failed");
    return;
  }
  GameBot bot;
  int loads = 0;
  LoadTallBoard(2);
  if (!PlayUntilPlaying(app, bot)) {
    state.SkipWithError("the saved board did not come back into play");
    return;
  }
  std::vector<double> micros, cpuMicros, logicMicros;
  std::vector<BusyFrame> frames;
  long long merges = 0, nodesSum = 0, nodeSamples = 0, dropsAtLoad = 0;
  // Stamped by a frame hook, which runs after the game's logic and right before the drawing.
  Clock::time_point logicDone;
  bool freshLoad = false;
  eng::Engine::Get().AddFrameHook([&logicDone] { logicDone = Clock::now(); });
  eng::NodeRef<SoloGameScene> tracked;
  const size_t wanted = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    while (micros.size() < wanted) {
      SoloGameScene* scene = tracked.Get();
      if (!scene || scene->IsDestroyed()) {
        scene = CurrentSolo();
        tracked = scene;
      }
      const bool lost = !scene || scene->GetGameState() == GameState::Die ||
                        std::any_of(LumPopup::listPopup.begin(), LumPopup::listPopup.end(),
                                    [](LumPopup* p) { return p->Name() == "DiePopup" || p->Name() == "FailPopup"; });
      // Between drops: load again when the board ran low or the new number fits no lane top.
      const bool chainOver = scene && bot.blocksDropped > dropsAtLoad && !scene->IsFiring() && scene->newBlock &&
                             scene->GetGameState() == GameState::Playing &&
                             (BlockCount(*scene) < 12 || !FitsALane(*scene, scene->newBlock->Number()));
      if (lost || chainOver) {
        if (scene) merges += scene->MergeCount();
        freshLoad = true;
        ++loads;
        LoadTallBoard(2 << (loads % 5));
        dropsAtLoad = bot.blocksDropped;
        tracked = {};
        scene = nullptr;
      } else {
        bot.Step();
      }
      const bool timed = scene && scene->GetGameState() == GameState::Playing;
      const int mergesBefore = scene ? scene->MergeCount() : 0;
      const double cpu0 = ThreadCpuMicros();
      const auto t0 = Clock::now();
      logicDone = t0;
      app.Frame(kFrame);
      const double us = MicrosSince(t0);
      const double cpuUs = ThreadCpuMicros() - cpu0;
      if (!timed) continue;
      micros.push_back(us);
      cpuMicros.push_back(cpuUs);
      BusyFrame f;
      f.index = int(frames.size());
      f.us = us;
      f.cpuUs = cpuUs;
      f.logicUs = std::chrono::duration<double, std::micro>(logicDone - t0).count();
      logicMicros.push_back(f.logicUs);
      SoloGameScene* after = tracked.Get();
      f.mergesStarted = after && !after->IsDestroyed() ? after->MergeCount() - mergesBefore : 0;
      f.afterLoad = freshLoad;
      freshLoad = false;
      f.draw = renderer->LastFrameStats();
      // VOLTARA_BUSY_SHOTS=DIR keeps every 10th timed frame as a PNG (to compare renderers);
      // VOLTARA_BUSY_SHOT_EVERY=N every Nth instead (1: all of them).
      static const int shotEvery = [] {
        const char* every = std::getenv("VOLTARA_BUSY_SHOT_EVERY");
        const long n = every ? std::strtol(every, nullptr, 10) : 10;
        return n >= 1 && n <= 100000 ? int(n) : 10;
      }();
      if (const char* shots = std::getenv("VOLTARA_BUSY_SHOTS"); shots && f.index % shotEvery == 0) {
        char name[32];
        std::snprintf(name, sizeof name, "/busy-%03d.png", f.index);
        renderer->Capture().SavePng(shots + std::string(name));
      }
      long long n = 0;
      eng::Engine::Get().ForEachNode([&](eng::Node* node) { n += node->ActiveInHierarchy() ? 1 : 0; });
      f.activeNodes = int(n);
      frames.push_back(f);
      if (micros.size() % 50 == 0) {
        nodesSum += n;
        ++nodeSamples;
      }
    }
  }
  if (SoloGameScene* scene = CurrentSolo()) merges += scene->MergeCount();
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  state.counters["max_us"] = Percentile(micros, 1.0);
  state.counters["median_cpu_us"] = Percentile(cpuMicros, 0.5);
  state.counters["p99_cpu_us"] = Percentile(cpuMicros, 0.99);
  state.counters["median_logic_us"] = Percentile(logicMicros, 0.5);
  state.counters["p99_logic_us"] = Percentile(logicMicros, 0.99);
  ReportBusyFrames(frames);
  state.counters["timed_frames"] = static_cast<double>(micros.size());
  state.counters["merges"] = static_cast<double>(merges);
  state.counters["board_loads"] = static_cast<double>(loads + 1);
  state.counters["avg_active_nodes"] =
      nodeSamples ? static_cast<double>(nodesSum) / static_cast<double>(nodeSamples) : 0;
  state.counters["blocks_dropped"] = static_cast<double>(bot.blocksDropped);
  state.counters["peak_rss_mib_so_far"] = PeakRssMiB();
  app.Shutdown();
}
BENCHMARK(BM_BusyBoardFrameOffscreen)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);

// (c) One save of the running game (SoloGameScene::SaveStatus: the record, its JSON text and the
// SQLite write, waited for here although the game does not wait for it) with the tall board on
// screen; handover_* is what the game's thread spends on it. Arg 1: data folder on /dev/shm; 0:
// on the temp directory (a real disk on most machines). As after a block in play, every write differs (the
// score), the record changes length (one block flips between 2 and 1024) and the save carries
// the counters of one merge.
void BM_SaveStatus(benchmark::State& state) {
  BenchFolder folder(state.range(0) ? "save-shm" : "save-disk", state.range(0) != 0);
  GameApp app(GameOptions(folder.Path(), 3));
  if (!app.Boot(nullptr)) {
    state.SkipWithError("boot failed");
    return;
  }
  GameBot bot;
  LoadTallBoard();
  SoloGameScene* scene = PlayUntilPlaying(app, bot) ? CurrentSolo() : nullptr;
  if (!scene) {
    state.SkipWithError("the saved board did not come back into play");
    return;
  }
  std::vector<double> saveUs, handoverUs, textUs;
  Block* flipped = scene->cells[0].block;
  int saves = 0;
  for (auto _ : state) {
    ++scene->score;
    ++saves;
    if (flipped) flipped->SetNumber(saves % 2 ? 1024 : 2);
    GameData::Instance()->IncreaseBlockCount(2 << (saves % 10));
    auto t0 = Clock::now();
    scene->SaveStatus();
    handoverUs.push_back(MicrosSince(t0));
    eng::Prefs().WaitForBackgroundWrite();
    saveUs.push_back(MicrosSince(t0));
    t0 = Clock::now();
    std::string text = scene->MakeStatus().ToJsonText();
    textUs.push_back(MicrosSince(t0));
    benchmark::DoNotOptimize(text);
  }
  state.counters["save_median_us"] = Percentile(saveUs, 0.5);
  state.counters["save_p99_us"] = Percentile(saveUs, 0.99);
  state.counters["handover_median_us"] = Percentile(handoverUs, 0.5);
  state.counters["handover_p99_us"] = Percentile(handoverUs, 0.99);
  state.counters["record_json_median_us"] = Percentile(textUs, 0.5);
  state.counters["record_bytes"] = static_cast<double>(scene->MakeStatus().ToJsonText().size());
  state.counters["persistent"] = eng::Prefs().IsPersistent() ? 1 : 0;
  state.SetLabel(folder.InMemory() ? "data folder on /dev/shm"
                                   : "data folder on " + fs::temp_directory_path().string());
  app.Shutdown();
}
BENCHMARK(BM_SaveStatus)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

// (d) Peak memory after every run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak_memory_ru_maxrss after all runs: %.1f MiB\n", PeakRssMiB());
  return 0;
}
