#include "app/StageBot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/renderer.h"
#include "play_field/GameConsole.h"
#include "play_field/GameState.h"
#include "shell/LumPopup.h"
#include "stage/LevelManager.h"
#include "stage/StageGameScene.h"
#include "stage/StageStartPopup.h"

namespace {

using Sim = StageSimulation;

StageGameScene* Scene() { return dynamic_cast<StageGameScene*>(BaseGameScene::Current()); }

// The board as the rules see it, read from the scene's cells.
Sim::Board ReadBoard(const StageGameScene& scene) {
  Sim::Board b;
  for (int i = 0; i < Sim::kCells; ++i) {
    const Cell* cell = scene.GetCell(i % Sim::kLanes, i / Sim::kLanes);
    if (!cell) continue;
    const size_t s = static_cast<size_t>(i);
    if (cell->block && cell->block->isLive) {
      b.number[s] = cell->block->Number();
      b.targetBlock[s] = scene.IsTargetBlock(cell->block);
    }
    b.fixed[s] = scene.IsFixed(cell);
    b.targetCell[s] = std::find(scene.targetCells.begin(), scene.targetCells.end(), cell) != scene.targetCells.end();
  }
  return b;
}

float Room(const Sim::Board& b) {
  Sim::Board open;
  open.fixed = b.fixed;
  const int reachable = open.EmptyReachable();
  return reachable > 0 ? b.EmptyReachable() / static_cast<float>(reachable) : 0.0f;
}

}  // namespace

StageSolver::Report StageBot::Play(int level, uint64_t seed, const std::string& dataDir, float maxSeconds) {
  StageSolver::Report report;
  AppOptions options;
  options.headless = true;
  options.dataDir = dataDir;
  options.seed = seed;
  options.language = "English";
  options.offline = true;
  options.scene = "Maps";  // a quiet first scene; the level is opened as a stage button does
  std::unique_ptr<eng::Renderer> renderer = eng::Renderer::CreateOffscreen(750, 1334);
  GameApp app(options);
  if (!app.Boot(renderer.get())) return report;
  eng::Engine::Get().renderEveryFrame = false;  // as the console: drawn only when asked
  Console console(app);
  // The level as the file gives it: how long its queue decides the numbers.
  std::optional<LevelModel> file = LevelManager::Instance()->GetLevelData(level);
  if (!file) return report;
  console.Handle(R"({"cmd":"playStage","level":)" + std::to_string(level) + "}");

  const float frame = Console::kFrame;
  float clock = 0;
  bool started = false;
  int landings = 0;
  float minRoom = 1;
  // The falling block already fired; held weakly, since a new block may reuse a freed address.
  eng::NodeRef<Block> aimed;
  // Frames before the round starts (loading, the opening) are bounded too.
  for (float waited = 0; clock < maxSeconds && waited < 30;) {
    StageGameScene* scene = Scene();
    if (!scene || !started) waited += frame;
    if (!scene) {
      app.Frame(frame);
      continue;
    }
    const GameState state = scene->GetGameState();
    if (state == GameState::Win || state == GameState::Die) {
      report.won = state == GameState::Win;
      break;
    }
    // The start popup: press Start (without the paid preview).
    if (!started && !LumPopup::listPopup.empty() && dynamic_cast<StageStartPopup*>(LumPopup::listPopup.back())) {
      console.Handle(R"({"cmd":"click","node":"btnStart"})");
      started = true;
      continue;
    }
    if (started) clock += frame;
    // Anything that opens over the round (a tutorial hint, the piggy-coin hint, the preview
    // offer of level 11) is answered as a player who has read it: with the back key, which closes
    // the top popup. A hint closed early ends its step as its OK would.
    LumPopup* top = LumPopup::listPopup.empty() ? nullptr : LumPopup::listPopup.back();
    const bool blockReady = scene->newBlock && scene->newBlock->isLive && scene->touchEnable;
    if (top && started && !dynamic_cast<StageStartPopup*>(top)) {
      console.Handle(R"({"cmd":"back"})");
      continue;
    }
    if (state == GameState::Pause && scene->touchEnable && !top && scene->tapToPlay && scene->tapToPlay->ActiveInHierarchy()) {
      console.Handle(R"({"cmd":"tap","x":0,"y":0})");
      continue;
    }
    if (state == GameState::Playing && blockReady && scene->newBlock != aimed.Get()) {
      StageSolver::Position p;
      p.level = &*file;
      p.board = ReadBoard(*scene);
      if (landings > 0) minRoom = std::min(minRoom, Room(p.board));
      p.current = scene->newBlock->Number();
      // The number after this block comes from the queue while the queue lasts (block k of the
      // round is queue entry k).
      const size_t following = static_cast<size_t>(landings) + 1;
      p.queuedNext = following < file->nextNumbers.size() ? file->nextNumbers[following] : 0;
      p.score = scene->score;
      p.made = scene->makeNumberCount;
      p.tutorial = scene->isTutorial;
      const int lane = StageSolver::ChooseLane(p);
      aimed = eng::NodeRef<Block>(scene->newBlock);
      LaneEvent(lane, "release");
      ++landings;
    }
    app.Frame(frame);
  }
  if (StageGameScene* scene = Scene()) {
    report.score = scene->score;
    report.progress = scene->MissionProgress();
    if (report.won) {
      report.margin = minRoom;
      if (scene->levelData.mission == MissionType::Score && scene->levelData.targetCount > 0) {
        report.margin = std::min(report.margin, scene->missionTimeLeft / static_cast<float>(scene->levelData.targetCount));
      }
    }
  }
  if (std::getenv("VOLTARA_STAGEBOT_DEBUG")) std::fprintf(stderr, "%s\n", console.Handle(R"({"cmd":"state"})").dump().c_str());
  report.landings = landings;
  report.seconds = clock;
  app.Shutdown();
  return report;
}
