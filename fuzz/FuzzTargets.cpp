/*
 * Turns raw bytes into text for the readers of saved games, deployment settings, remote
 * configuration and console lines, and ends the process through Broken when a result contradicts
 * itself. The first three entries keep nothing between inputs: each parses, checks what was
 * accepted and empties the log. Console lines need a booted game, so ConsoleLines builds one in
 * its constructor and Run sends every input to that same game, whose state carries over from one
 * input to the next.
 */
#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/AppOptions.h"
#include "app/Console.h"
#include "app/GameApp.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "platform/RemoteConfigSdk.h"
#include "play_field/PlayModel.h"
#include "player/Define.h"
#include "protocol/JsonInput.h"

namespace fuzz {
namespace {

std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }


// The log keeps a bounded list; fuzzing logs a great deal, so it is emptied after each input.
void DropLog() { eng::logsink::Clear(); }

}  // namespace

void SavedGame(const uint8_t* data, size_t size) {
  if (std::optional<PlayModel> model = PlayModel::Parse(Text(data, size))) {
    // A record that was accepted writes a text that reads back as the same record.
    const std::string written = model->ToJsonText();
    // Two ways of writing must agree before the round trip is tried: the direct text and the dump
    // of the JSON tree. The round trip then compares texts, so a field that neither writer emits
    // would go unnoticed.
    if (written != model->ToJson().dump()) Broken("the written record differs from its tree", written);
    std::optional<PlayModel> again = PlayModel::Parse(written);
    if (!again) Broken("an accepted saved game does not read back", written);
    if (again->ToJsonText() != written) Broken("a saved game changes on the way back", written);
  }
  DropLog();
}

void Settings(const uint8_t* data, size_t size) {
  // The settings in force are process-wide. They are copied first and put back after the parse, so
  // one input cannot change how the next one behaves.
  const DeploymentSettings before = Define::Settings();
  Define::ParseSettings(Text(data, size), "fuzz");
  Define::SetSettings(before);
  DropLog();
}

void RemoteConfig(const uint8_t* data, size_t size) {
  StandInRemoteConfig::Script script = StandInRemoteConfig::ParseScript(Text(data, size), "fuzz");
  if (script.values != script.values) Broken("remote values differ from themselves", "");
  for (const auto& [key, value] : script.values) {
    const RemoteValue v(value, RemoteValue::Source::Remote);
    (void)v.StringValue();
    (void)v.DoubleValue();
    (void)v.BoolValue();
    // CheckedLongValue is empty when the value has no valid integer form, and LongValue must then
    // give 0; otherwise both must give the same number.
    const std::optional<int64_t> checked = v.CheckedLongValue();
    if (v.LongValue() != checked.value_or(0)) Broken("LongValue disagrees with CheckedLongValue", key);
  }
  DropLog();
}

// Members are destroyed in reverse order, so the console goes before the app it was built on, and
// the app before the renderer it was booted with. Keep the order when adding one.
struct ConsoleLines::Game {
  std::string folder;
  std::unique_ptr<eng::Renderer> renderer;
  std::unique_ptr<GameApp> app;
  std::unique_ptr<Console> console;
  bool booted = false;
};

ConsoleLines::ConsoleLines() : game_(std::make_unique<Game>()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "voltara-fuzz-XXXXXX").string();
  // Without a folder nothing else is built: booted stays false, Ready says so and Run ignores its
  // input.
  if (!mkdtemp(pattern.data())) return;
  game_->folder = pattern;
  AppOptions o;
  o.headless = true;
  o.dataDir = game_->folder;
  o.seed = 1;
  o.language = "English";
  game_->renderer = eng::Renderer::CreateOffscreen(750, 1334);
  game_->app = std::make_unique<GameApp>(o);
  game_->booted = game_->app->Boot(game_->renderer.get());
  eng::Engine::Get().renderEveryFrame = false;
  game_->console = std::make_unique<Console>(*game_->app);
  DropLog();
}

ConsoleLines::~ConsoleLines() {
  // The console goes first because it works on the app. The folder is removed last, once the app
  // has shut down and can no longer write into it.
  game_->console.reset();
  if (game_->app) game_->app->Shutdown();
  game_->app.reset();
  std::error_code ec;
  if (!game_->folder.empty()) std::filesystem::remove_all(game_->folder, ec);
}

bool ConsoleLines::Ready() const { return game_->booted; }

namespace {
// Whether the harness runs this line: everything but what writes where the line says, ends the
// run, or advances the clock for long (those readers are the same as the others').
bool Runnable(const std::string& line) {
  // Text that does not parse, is not an object or names no command still runs, since refusing it
  // is part of what the console is tested for.
  std::optional<nlohmann::ordered_json> cmd = proto::ParseOutsideJson(line);
  if (!cmd || !cmd->is_object()) return true;
  auto name = cmd->find("cmd");
  if (name == cmd->end() || !name->is_string()) return true;
  const std::string& n = name->get_ref<const std::string&>();
  if (n == "screenshot" || n == "quit" || n == "load") return false;
  for (const char* key : {"seconds", "n"}) {
    auto it = cmd->find(key);
    // The negated comparison also holds back a NaN, which a plain "> 30" would let through. 30
    // runs and 30.5 does not; a value that is not a number is left for the console to judge.
    if (it != cmd->end() && it->is_number() && !(it->get<double>() <= 30)) return false;
  }
  return true;
}
}  // namespace

void ConsoleLines::Run(const uint8_t* data, size_t size) {
  if (!Ready()) return;
  const std::string text = Text(data, size);
  size_t start = 0;
  // Skipped lines count towards the eight as well. Because start may equal the size, "a\n" gives
  // two lines, "a" and an empty one, and an empty input gives one empty line.
  for (int lines = 0; lines < 8 && start <= text.size(); ++lines) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!Runnable(line)) continue;
    const std::string answer = Console::AnswerText(game_->console->Handle(line));
    if (answer.find('\n') != std::string::npos) Broken("an answer spans two lines", answer);
  }
  DropLog();
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.substr(0, 2000).c_str());
  std::abort();
}

}  // namespace fuzz
