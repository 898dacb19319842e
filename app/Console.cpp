/*
 * Runs the game from JSON text commands. Run reads lines and passes them to Handle, which parses a
 * line and lets Dispatch pick the branch for its "cmd". The branch checks its arguments, acts on
 * the engine or a game service and returns the JSON answer that Run writes. Frames run inside
 * commands, through the Frames method, so a script decides how much game time passes between two
 * actions. Bad input is answered with "ok": false and an "error" text, and reading goes on. The
 * quit_ flag, set by the quit command or from the engine's own request, ends Run.
 */
#include "app/Console.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <optional>
#include <thread>

#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/http_client.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/wall_clock.h"
#include "engine/ui/input_field.h"
#include "play_field/GameConsole.h"
#include "server/ServerConsole.h"
#include "player/GameData.h"
#include "protocol/JsonInput.h"
#include "server/NetworkManager.h"
#include "services/AdsManager.h"
#include "services/Analytics.h"
#include "services/LumNative.h"
#include "shell/Indicator.h"
#include "shell/TitleScene.h"
#include "shell/LumPopup.h"
#include "shell/TemplatePool.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "stage/LevelEditorPopup.h"
#include "stage/StageFlow.h"
#include "stage/StageListPopup.h"
#include "stage/StageScroll.h"
#include "stage/StageButtonModel.h"
#include "stage/StageScenes.h"
#include "tournament/TournamentLobbyConsole.h"

using ojson = nlohmann::ordered_json;
using json = ojson;

namespace {
// Commands that return data start from this object and add their members to it, so "ok" comes
// first in the answer.
ojson Ok() { return ojson{{"ok", true}}; }
ojson Error(const std::string& message) { return ojson{{"ok", false}, {"error", message}}; }

// Reads a number member; false when it is missing or not a number.
bool Number(const json& cmd, const char* key, double& out) {
  auto it = cmd.find(key);
  if (it == cmd.end() || !it->is_number()) return false;
  out = it->get<double>();
  // NaN must not get through: the callers' tests, such as `n < 0 || n > 600`, are both false for
  // it and would accept it.
  return std::isfinite(out);
}
// Reads a whole-number member in [lo, hi] (a number with a fraction is cut); false otherwise, so
// no outside number is ever converted outside the integer range.
bool WholeNumber(const json& cmd, const char* key, double lo, double hi, int& out) {
  double d = 0;
  // The bounds are tested before the fraction is cut, so with INT32_MAX as `hi` the value
  // 2147483647.5 is refused, while 2.7 passes and becomes 2.
  if (!Number(cmd, key, d) || d < lo || d > hi) return false;
  out = static_cast<int>(d);
  return true;
}
// Pointer positions are screen points in the reference layout; far outside it is a script error.
constexpr double kMaxCoordinate = 1e6;
bool Text(const json& cmd, const char* key, std::string& out) {
  auto it = cmd.find(key);
  if (it == cmd.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
}  // namespace

void Console::Frames(int n) {
  for (int i = 0; i < n; ++i) app_.Frame(kFrame);
  // The engine's quit request is looked at after the whole batch, so all `n` frames run even if
  // the first one asks to quit.
  if (eng::Engine::Get().QuitRequested()) quit_ = true;
}

ojson Console::Handle(const std::string& line) {
  std::string why;
  std::optional<json> cmd = proto::ParseOutsideJson(line, &why);
  if (!cmd) {
    // A refused line is logged and also answered, which keeps one answer per command for the
    // program at the other end.
    eng::LogWarning("Console: refused a command line (" + why + ")");
    return Error("bad JSON: " + why);
  }
  // Arrays, strings and numbers are valid JSON too, but they have no members for Dispatch to look
  // up.
  if (!cmd->is_object()) return Error("a command is a JSON object");
  return Dispatch(*cmd);
}

// Indent -1 keeps the answer on one line, as Run's line protocol needs. The `replace` handler puts
// a substitute character where the default one would throw on bad bytes.
std::string Console::AnswerText(const ojson& answer) {
  // Answers may carry outside bytes (a data-folder path, a node's text) that are not UTF-8.
  return answer.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

void Console::Run(std::istream& in, std::ostream& out) {
  std::string line;
  // quit_ is tested before reading, so the answer to the quitting command is still written and no
  // further line is taken from the input.
  while (!quit_ && std::getline(in, line)) {
    // Blank lines are skipped without an answer.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Flushed per answer, since a driving program may wait for this line before it sends the next
    // command.
    out << AnswerText(Handle(line)) << '\n' << std::flush;
  }
}

// Press and release are both delivered before the single frame runs, so no frame passes while the
// pointer is down. Use "press", "drag" and "release" for a gesture that lasts.
ojson Console::Tap(float x, float y) {
  eng::Engine& e = eng::Engine::Get();
  e.PointerDown({x, y});
  e.PointerUp({x, y});
  Frames(1);
  return Ok();
}

bool Console::NetworkIdle() {
  // Without a NetworkManager the result rests on the HTTP client's pending count alone.
  const bool busy = NetworkManager::HasInstance() && NetworkManager::Instance()->IsBusy();
  return !busy && eng::Http().Pending() == 0;
}

bool Console::WaitNetwork(double seconds) {
  // Frames run at the pace of the wall clock, so answers arrive after as many frames as in a
  // window; the wait ends at the first idle frame.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // At least one frame runs, so requests that start on the coming frame are waited for too.
  do {
    // Taken before the frame, so the sleep below covers only what the frame left of its 1/60 s; a
    // slower frame is followed by no sleep.
    const Clock::time_point next = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrame));
    Frames(1);
    if (NetworkIdle()) return true;
    if (quit_) return false;
    // Cut off at `end` so that the last sleep does not run past the deadline.
    std::this_thread::sleep_until(std::min(next, end));
  } while (Clock::now() < end);
  // Time has passed since the check inside the loop, so the state is asked once more before
  // reporting a timeout.
  return NetworkIdle();
}

// Collects a snapshot without running a frame. "scene", "popups" and "indicator" are present in
// each answer; the other sections appear when their part of the game exists or returns something
// other than null, so a script can test for the member itself.
ojson Console::State() {
  ojson out = Ok();
  out["scene"] = eng::Engine::Get().ActiveScene();
  ojson popups = ojson::array();
  for (LumPopup* p : LumPopup::listPopup) popups.push_back(p->Name());
  out["popups"] = popups;
  // A missing Indicator is reported as not busy, not fading and with an empty message, so the
  // three members keep their shape.
  Indicator* ind = Indicator::HasInstance() ? Indicator::Instance() : nullptr;
  out["indicator"] = {{"busy", ind && ind->IsBusy()},
                      {"fading", ind && ind->IsFading()},
                      {"message", ind ? ind->Message() : std::string()}};
  if (NetworkManager::HasInstance()) {
    NetworkManager* net = NetworkManager::Instance();
    out["network"] = {{"initialized", net->isInitialized},
                      {"loggedIn", net->isLoggedIn},
                      {"hasUserId", !net->userId.empty()},
                      {"rank", GameData::Instance()->Rank()}};
  }
  if (TitleScene* title = TitleScene::Current()) {
    GameData* data = GameData::Instance();
    out["title"] = {{"coin", data->Coin()},
                    {"topScore", data->TopScore()},
                    {"stage", data->Stage()},
                    {"rank", title->txtRank->GetText()},
                    {"badges",
                     {{"bingo", title->redBingo->ActiveSelf()},
                      {"stageBonus", title->redPremiumPass->ActiveSelf()},
                      {"dailyBonus", title->redDailyBonus->ActiveSelf()}}},
                    {"editor", title->btnEditor->ActiveSelf()}};
  }
  ojson game = GameStateJson();
  if (!game.is_null()) out["game"] = game;
  const ojson screens = ServerScreensJson();
  // These members are merged into the top level, not nested; one with the name of an earlier
  // section would replace it.
  for (auto& [key, value] : screens.items()) out[key] = value;
  ojson stage = StageStateJson();
  if (!stage.is_null()) out["stage"] = stage;
  ojson tournament = TournamentLobbyStateJson();
  if (!tournament.is_null()) out["tournament"] = tournament;
  ojson editor = LevelEditorPopup::StateJson();
  if (!editor.is_null()) out["editor"] = editor;
  // The topmost open stage list: the player's progress and the levels of the buttons in view.
  for (auto it = LumPopup::listPopup.rbegin(); it != LumPopup::listPopup.rend(); ++it) {
    auto* list = dynamic_cast<StageListPopup*>(*it);
    if (!list || !list->scroll) continue;
    auto [first, last] = list->scroll->VisibleRange();
    const auto& data = list->scroll->Data;
    // The visible range can reach past the data. Such an index is reported as level 0: with 10
    // entries, index 9 gives its level and index 10 gives 0.
    auto levelAt = [&data](int i) { return i >= 0 && i < static_cast<int>(data.size()) ? data[static_cast<size_t>(i)].level : 0; };
    out["stageList"] = {{"stage", GameData::Instance()->Stage()}, {"visible", ojson::array({levelAt(first), levelAt(last)})}};
    break;
  }
  return out;
}

// Each branch checks its arguments before it acts and returns its own answer; a name that matches
// none falls through to the error at the end. Branches that send input run one frame afterwards,
// so the next command sees a game that has had a frame to react.
ojson Console::Dispatch(const json& cmd) {
  std::string name;
  if (!Text(cmd, "cmd", name)) return Error("missing \"cmd\"");
  eng::Engine& e = eng::Engine::Get();
  double x = 0, y = 0, n = 0;

  if (name == "step") {
    if (!Number(cmd, "seconds", n) || n < 0 || n > 36000) return Error("step needs \"seconds\" between 0 and 36000");
    // Rounded, not cut, so a product just under a whole number does not lose a frame: 1.5 seconds
    // gives 90 frames. The limit of 36000 seconds equals the 2160000 frames allowed by "frames".
    Frames(static_cast<int>(std::lround(n * 60)));
    return Ok();
  }
  if (name == "frames") {
    if (!Number(cmd, "n", n) || n < 0 || n > 2160000) return Error("frames needs \"n\" between 0 and 2160000");
    Frames(static_cast<int>(n));
    return Ok();
  }
  if (name == "press" || name == "drag" || name == "release" || name == "tap") {
    if (!Number(cmd, "x", x) || !Number(cmd, "y", y) || std::fabs(x) > kMaxCoordinate ||
        std::fabs(y) > kMaxCoordinate)
      return Error(name + " needs \"x\" and \"y\" within 1000000 of the centre");
    // Tap runs its own frame, so it returns here; the other three share the frame below.
    if (name == "tap") return Tap(float(x), float(y));
    if (name == "press") e.PointerDown({float(x), float(y)});
    if (name == "drag") e.PointerMove({float(x), float(y)});
    if (name == "release") e.PointerUp({float(x), float(y)});
    Frames(1);
    return Ok();
  }
  if (name == "click") {
    std::string target;
    if (!Text(cmd, "node", target)) return Error("click needs \"node\"");
    eng::Node* node = e.FindActive(target);
    if (!node) return Error("no active node " + target);
    eng::Vec2 c = node->WorldRect().center;
    eng::Node* hit = e.HitTest(c);
    // The click goes ahead only if a tap at the node's centre would land on the node, on something
    // inside it such as a label, or on one of its parents. A button under an open popup is
    // therefore refused, and the error names what covers it.
    bool ours = hit && (hit == node || hit->IsDescendantOf(node) || node->IsDescendantOf(hit));
    if (!ours) return Error(target + " is covered by " + (hit ? hit->Path() : std::string("nothing that takes taps")));
    return Tap(c.x, c.y);
  }
  if (name == "type") {
    std::string target, text;
    if (!Text(cmd, "node", target) || !Text(cmd, "text", text)) return Error("type needs \"node\" and \"text\"");
    eng::Node* node = e.FindActive(target);
    // An unknown node and a node without an input field both end up as null and share one error.
    auto* field = node ? node->FindComponent<eng::ui::InputField>() : nullptr;
    if (!field) return Error("no active input field " + target);
    field->SetTextAndEndEdit(text);
    Frames(1);
    return Ok();
  }
  if (name == "back") {
    e.BackKey();
    Frames(1);
    return Ok();
  }
  if (name == "focus") {
    auto it = cmd.find("value");
    if (it == cmd.end() || !it->is_boolean()) return Error("focus needs a boolean \"value\"");
    // The flag is inverted: "value": true means the game has focus, which is passed on as not
    // paused.
    e.ApplicationPause(!it->get<bool>());
    Frames(1);
    return Ok();
  }
  if (name == "state") return State();
  if (name == "waitNetwork") {
    if (!Number(cmd, "seconds", n) || n < 0 || n > 600) return Error("waitNetwork needs \"seconds\" between 0 and 600");
    ojson out = Ok();
    // Running out of time is not an error: the answer is still "ok": true and the script has to
    // read "idle". With 0 seconds one frame still runs.
    out["idle"] = WaitNetwork(n);
    return out;
  }
  if (name == "playStage") {
    // A fraction is refused here, whereas "frames" cuts it.
    if (!Number(cmd, "level", n) || n < 1 || n > 100000 || n != std::floor(n)) return Error("playStage needs a whole \"level\" from 1");
    StageFlow::PlayStage(static_cast<int>(n));
    // Waits at most 600 frames, 10 seconds of game time, and stops as soon as the stage scene is
    // active.
    for (int i = 0; i < 600 && eng::Engine::Get().ActiveScene() != Define::SCENE_STAGE; ++i) Frames(1);
    // One more frame, so the script's next command does not meet the scene on the very frame it
    // became active.
    Frames(1);
    return eng::Engine::Get().ActiveScene() == Define::SCENE_STAGE ? Ok() : Error("the stage did not load");
  }
  if (name == "find") {
    std::string target;
    if (!Text(cmd, "node", target)) return Error("find needs \"node\"");
    eng::Node* node = e.FindActive(target);
    if (!node) return Error("no active node " + target);
    eng::Rect r = node->WorldRect();
    ojson out = Ok();
    out["path"] = node->Path();
    out["active"] = node->ActiveInHierarchy();
    out["text"] = node->DebugText();
    out["interactable"] = node->IsInteractable();
    out["position"] = {{"x", r.center.x}, {"y", r.center.y}};
    out["size"] = {{"w", r.size.x}, {"h", r.size.y}};
    return out;
  }
  if (name == "kv") {
    std::string key;
    if (!Text(cmd, "key", key)) return Error("kv needs \"key\"");
    ojson out = Ok();
    if (auto v = eng::Prefs().FindAny(key)) {
      // A missing key is answered with null and "ok": true. A stored value is either an int or a
      // string, so whatever is not an int is read as a string.
      if (const int* i = std::get_if<int>(&*v)) {
        out["value"] = *i;
      } else {
        out["value"] = std::get<std::string>(*v);
      }
    } else {
      out["value"] = nullptr;
    }
    return out;
  }
  if (name == "kvset") {
    std::string key, s;
    if (!Text(cmd, "key", key)) return Error("kvset needs \"key\"");
    auto it = cmd.find("int");
    if (it != cmd.end()) {
      // The unsigned case comes first because a value above the signed 64-bit range would change
      // when read as long long. 2147483648 is refused for its size, and 1.0 because it is stored
      // as a float.
      const bool fits = it->is_number_unsigned()   ? it->get<unsigned long long>() <= INT32_MAX
                        : it->is_number_integer() ? it->get<long long>() >= INT32_MIN && it->get<long long>() <= INT32_MAX
                                                  : false;
      if (!fits) return Error("\"int\" must be a 32-bit whole number");
      eng::Prefs().SetInt(key, it->get<int>());
      return Ok();
    }
    if (Text(cmd, "string", s)) {
      eng::Prefs().SetString(key, s);
      return Ok();
    }
    return Error("kvset needs \"int\" or \"string\"");
  }
  if (name == "kvdel") {
    std::string key;
    if (!Text(cmd, "key", key)) return Error("kvdel needs \"key\"");
    eng::Prefs().DeleteKey(key);
    return Ok();
  }
  if (name == "load") {
    std::string scene;
    if (!Text(cmd, "scene", scene)) return Error("load needs \"scene\"");
    auto load = e.LoadSceneAsync(scene);
    if (!load) return Error("no scene " + scene);
    // The load finishes while frames run, so the loop drives it, again for at most 600 frames.
    for (int i = 0; i < 600 && !load->isDone; ++i) Frames(1);
    return load->isDone ? Ok() : Error("scene " + scene + " did not load");
  }
  if (name == "clock") {
    std::string utc;
    if (!Text(cmd, "utc", utc)) return Error("clock needs \"utc\", e.g. \"2026-12-24T23:59:30Z\"");
    int64_t micros = 0;
    if (!eng::WallClock::ParseIso8601(utc.c_str(), micros))
      return Error("clock needs \"utc\" as YYYY-MM-DDTHH:MM:SSZ (or with an offset), from 1970 on");
    // Reached only after a successful parse, so a bad time leaves the clock as it was. The answer
    // carries the resulting local time.
    eng::WallClock::Set(micros);
    ojson out = Ok();
    char local[40];
    std::tm tm = eng::WallClock::LocalNow();
    std::strftime(local, sizeof local, "%Y-%m-%dT%H:%M:%S", &tm);
    out["local"] = local;
    return out;
  }
  if (name == "popup") {
    std::string slot;
    if (!Text(cmd, "slot", slot)) return Error("popup needs \"slot\", e.g. \"POPUP_BINGO\"");
    if (slot.rfind("POPUP_", 0) != 0) return Error("popup opens POPUP_ slots only");
    eng::Node* layer = e.FindActive("Popups");
    // A scene without a "Popups" node gets the popup directly under its root.
    if (!layer) layer = e.SceneRoot();
    LumPopup* popup = LumPopup::Create<LumPopup>(slot, layer);
    if (!popup) return Error("cannot open " + slot);
    Frames(1);
    ojson out = Ok();
    out["popup"] = popup->Name();
    return out;
  }
  if (name == "playGames") {
    std::string action, error;
    if (!Text(cmd, "action", action)) return Error("playGames needs \"action\"");
    // Stays 0 for actions other than "report", the one action whose score is read from the
    // command.
    long long score = 0;
    if (action == "report") {
      auto it = cmd.find("score");
      if (it == cmd.end() || !it->is_number_integer()) return Error("report needs a whole-number \"score\"");
      score = it->get<long long>();
    }
    if (!PlayGamesCommand(action, score, error)) return Error(error);
    Frames(1);
    return Ok();
  }
  if (name == "screenshot") {
    std::string path;
    if (!Text(cmd, "path", path)) return Error("screenshot needs \"path\"");
    eng::Renderer* r = e.GetRenderer();
    if (!r) return Error("no renderer");
    // Draws the present state directly, without Frames, so taking a picture costs no frame of game
    // time. A relative path lands in the data folder.
    e.Render();
    std::string full = app_.ResolveUserPath(path);
    if (!r->Capture().SavePng(full)) return Error("cannot write " + full);
    ojson out = Ok();
    out["path"] = full;
    return out;
  }
  if (name == "events") {
    ojson out = Ok();
    out["events"] = Analytics::TakeRecords();
    return out;
  }
  if (name == "log") {
    ojson out = Ok();
    out["lines"] = eng::logsink::TakeRecent();
    return out;
  }
  if (name == "ads") {
    std::string mode, load;
    const bool hasMode = cmd.contains("mode"), hasLoad = cmd.contains("load");
    if (!hasMode && !hasLoad) return Error("ads needs \"mode\" or \"load\"");
    if (hasMode && (!Text(cmd, "mode", mode) || !ScriptedAdsSdk::ParseMode(mode)))
      return Error("ads needs \"mode\": reward, close-early, not-ready or fail-to-show");
    if (hasLoad && (!Text(cmd, "load", load) || (load != "fail" && load != "ok")))
      return Error("ads needs \"load\": fail or ok");
    // Both members have been checked by now, so a bad "load" does not leave a new "mode" half
    // applied.
    if (hasMode) AdsManager::SetMode(mode);
    if (hasLoad) AdsManager::SetLoadsFail(load == "fail");
    return Ok();
  }
  if (name == "review") {
    std::string outcome;
    // SetReviewOutcome does the checking as well as the setting; its false result becomes the
    // error.
    if (!Text(cmd, "outcome", outcome) || !LumNative::SetReviewOutcome(outcome))
      return Error("review needs \"outcome\": success, request-fail or launch-fail");
    return Ok();
  }
  if (name == "lane") {
    std::string action;
    int lane = 0;
    // Any 32-bit number is let through here; whether that lane exists is for LaneEvent to say.
    if (!WholeNumber(cmd, "lane", INT32_MIN, INT32_MAX, lane) || !Text(cmd, "action", action))
      return Error("lane needs a 32-bit \"lane\" and \"action\"");
    if (!LaneEvent(lane, action)) return Error("no game lane " + std::to_string(lane) + " for " + action);
    Frames(1);
    return Ok();
  }
  if (name == "tapCell") {
    int cx = 0, cy = 0;
    if (!WholeNumber(cmd, "x", INT32_MIN, INT32_MAX, cx) || !WholeNumber(cmd, "y", INT32_MIN, INT32_MAX, cy))
      return Error("tapCell needs 32-bit \"x\" and \"y\"");
    auto pos = CellScreenPosition(cx, cy);
    if (!pos) return Error("no board cell there");
    // The cell is turned into a screen point and tapped like any other, so the tap takes the same
    // pointer path as "tap".
    return Tap(pos->x, pos->y);
  }
  if (name == "key") {
    std::string key;
    if (!Text(cmd, "key", key)) return Error("key needs \"key\"");
    // A digit picks the level editor's number; the other keys steer the falling block.
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
      // Subtracting '0' turns the character into its number: "7" gives 7. A longer text such as
      // "10" goes to GameKey.
      LevelEditorPopup::HandleDigitKey(key[0] - '0');
    } else {
      GameKey(key);
    }
    Frames(1);
    return Ok();
  }
  if (name == "quit") {
    // Nothing stops here: Run writes this answer first and then leaves its loop.
    quit_ = true;
    return Ok();
  }
  return Error("unknown command " + name);
}
