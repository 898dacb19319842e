/*
 * Signs the player in and carries the game's user, leaderboard, tournament and level-editor
 * requests. Apart from the play log, each request starts from GetBaseFields, adds its own members
 * and goes through SendDetailed, directly or by way of Send, which posts it and reads the answer
 * before the handler sees it. Several calls pass through EnsureSignIn first. Results reach the
 * game through GameData, stored preferences, callbacks and the static events. pending_ counts
 * requests on their way, and alive_ tells late callbacks that the service is gone.
 */
#include "server/NetworkManager.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/device_info.h"
#include "engine/http_client.h"
#include "engine/kv_store.h"
#include "engine/log.h"
#include "platform/AuthSdk.h"
#include "player/Define.h"
#include "player/GameData.h"
#include "protocol/Base64.h"
#include "protocol/CheckValue.h"
#include "protocol/JsonFields.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/LevelModel.h"
#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"
#include "protocol/TournamentModel.h"
#include "protocol/TournamentRankModel.h"
#include "protocol/UserLevel.h"
#include "server/LumWebRequest.h"
#include "services/ConfigManager.h"
#include "services/LumNative.h"
#include "shell/Indicator.h"

using proto::Json;

// OnRankChanged and OnTournamentDataLoaded are raised after GameData took the new value, so a
// listener can read it there; a failed load leaves tournamentData as it was.
eng::Event NetworkManager::OnRankChanged;
eng::Event NetworkManager::OnTournamentDataLoaded;
eng::Event NetworkManager::OnTournamentDataLoadFailed;

namespace {
// Holds the SDK given to UseAuthSdk until OnServiceCreated takes it, so it has to be set before
// the service is created to have an effect.
std::unique_ptr<AuthSdk>& PendingAuth() {
  static std::unique_ptr<AuthSdk> sdk;
  return sdk;
}

bool IsBlank(const std::string& text) {
  // Empty text counts as blank. The unsigned type matters because isspace is undefined for
  // negative character values.
  for (unsigned char c : text)
    if (!std::isspace(c)) return false;
  return true;
}

// The answer's member `key`, or null when the answer lacks it.
const Json* Member(const Json& answer, const char* key) {
  // The pointer aims into the answer and is good only as long as the answer lives.
  auto it = answer.find(key);
  return it == answer.end() ? nullptr : &*it;
}

// Shared by the sign-in coroutine and the SDK's callback. The outcome starts as Faulted, so a
// sign-in without an SDK ends as a failure.
struct SignInState {
  bool done = false;
  AuthOutcome outcome = AuthOutcome::Faulted;
  std::optional<AuthUser> user;
};
}  // namespace

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

void NetworkManager::UseAuthSdk(std::unique_ptr<AuthSdk> sdk) { PendingAuth() = std::move(sdk); }

std::string NetworkManager::ServerUrl() {
  // Request paths bring their own leading slash, so slashes at the end of the base would be
  // doubled.
  std::string url = Define::Settings().serverBaseUrl;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string NetworkManager::LogServerUrl() {
  const std::string& log = Define::Settings().logServerUrl;
  return log.empty() ? ServerUrl() + "/Analytics/logPlay" : log;
}

void NetworkManager::OnServiceCreated() {
  if (PendingAuth()) {
    auth_ = std::move(PendingAuth());
  } else {
    // The address, base fields and device id are passed as functions, so they can be read when
    // needed instead of being fixed at creation.
    auth_ = std::make_unique<ServerAuthSdk>(
        [] { return ServerUrl(); }, [this] { return GetBaseFields(); }, [] { return eng::Device().uniqueId; },
        requestTimeoutSeconds);
  }
}

// Requests still on their way hold a weak pointer to alive_. Clearing the flag makes their
// callbacks return before they touch this object, and the handlers behind them do not run.
void NetworkManager::OnDestroyed() {
  *alive_ = false;
  LumSingleton<NetworkManager>::OnDestroyed();
}

// A blank stored id is ignored, which leaves userId for the sign-in to fill. If the device is
// unreachable now, the first call that goes through EnsureSignIn tries the sign-in instead.
void NetworkManager::Start() {
  const std::string stored = eng::Prefs().GetString(Define::RANK_USER_ID);
  if (!IsBlank(stored)) userId = stored;
  if (eng::Device().reachable) StartTask(SignInAnonymously());
}

// Sets isInitialized only when the SDK completed with a usable user id. After that a device that
// never finished signing up goes to SignUp, and one that did gets its rank refreshed if the player
// has a score.
eng::Task NetworkManager::SignInAnonymously() {
  isInitializing = true;
  auto state = std::make_shared<SignInState>();
  // The wait polls through a plain pointer, which holds because state stays in this coroutine; the
  // SDK's callback owns a share of its own for an answer that comes late.
  const SignInState* flags = state.get();
  if (auth_) {
    auth_->SignInAnonymouslyAsync([state](AuthOutcome outcome, std::optional<AuthUser> user) {
      state->outcome = outcome;
      state->user = std::move(user);
      // Set last, so the wait cannot end before the outcome and the user are in place.
      state->done = true;
    });
  } else {
    state->done = true;
  }
  co_await eng::WaitUntil([flags] { return flags->done; });
  isInitializing = false;

  if (state->outcome != AuthOutcome::Completed) {
    eng::LogError(std::string("SignInAnonymouslyAsync Fail. ") + AuthOutcomeName(state->outcome));
    co_return;
  }
  // isInitialized stays false here, so a later EnsureSignIn starts a new attempt.
  if (!state->user || IsBlank(state->user->userId)) co_return;
  isInitialized = true;
  if (IsBlank(userId)) {
    // A stored id always wins over a new one.
    userId = state->user->userId;
    eng::Prefs().SetString(Define::RANK_USER_ID, userId);
  }
  // SignUp writes this key only once the server has answered, so a failed sign-up is tried again
  // after the next sign-in.
  if (eng::Prefs().HasKey(Define::IS_SIGNED_UP)) {
    isLoggedIn = true;
    if (!IsBlank(userId) && GameData::Instance()->TopScore() > 0) GetUserRank();
  } else {
    SignUp();
  }
}

// Builds a new object on each call, so callers can add their own members freely. LumNative and
// GameData must exist by then, as neither instance is checked.
Json NetworkManager::GetBaseFields() const {
  const eng::DeviceInfo& device = eng::Device();
  LumNative* native = LumNative::Instance();
  Json fields = Json::object();
  fields["appVersion"] = device.appVersion;
  fields["bundleId"] = device.appId;
  fields["platform"] = GameData::Instance()->Platform();
  fields["country"] = native->UserLocaleCountryCode();
  fields["language"] = device.systemLanguage;
  fields["deviceModel"] = device.model;
  fields["osVersion"] = native->OSVersion();
  return fields;
}

void NetworkManager::Send(const std::string& path, const Json& params, AnswerHandler handler) {
  // The failure text is dropped here; callers that need it use SendDetailed.
  SendDetailed(path, params, [handler = std::move(handler)](const std::optional<Json>& answer, const std::string&) {
    if (handler) handler(answer);
  });
}

// Hands the handler either the parsed answer with an empty failure text, or no answer with the
// reason. The handler runs at most once, and not after shutdown.
void NetworkManager::SendDetailed(const std::string& path, const Json& params, DetailedHandler handler) {
  // Counted before posting because an unreachable device calls back before POSTSeconds returns;
  // the decrement would otherwise come first.
  ++pending_;
  std::weak_ptr<bool> alive = alive_;
  LumWebRequest::Form form{{"params", proto::RequestEnvelope::ParamsValue(params)}};
  LumWebRequest::Instance()->POSTSeconds(
      ServerUrl() + path, form,
      [this, alive, path, handler = std::move(handler)](std::optional<std::string> text) {
        if (auto a = alive.lock(); !a || !*a) return;  // the app is shutting down
        --pending_;
        std::string why;
        proto::ServerResultModel result;
        // Zero stands for no status read, which lets the code below tell a lost answer from one
        // the server refused.
        result.status = 0;
        std::optional<Json> answer = proto::ServerAnswer::Read(text, &result, &why);
        if (!answer) eng::LogError("NetworkManager " + path + ": " + why);
        std::string failure;
        // A refusal that carries a message passes on the server's words; a time-out or unreadable
        // text has no status and passes on the reader's reason.
        if (!answer) failure = result.status != 0 && !result.message.empty() ? result.message : why;
        // A refusal's own words, for the handler to show (empty for a lost answer).
        lastRefusal_ = answer || result.IsOk() ? std::string() : result.message;
        if (handler) handler(answer, failure);
        // The text lasts only while the handler runs. A handler should read it before sending
        // another request, as one that fails at once clears it too.
        lastRefusal_.clear();
      },
      requestTimeoutSeconds);
}

void NetworkManager::EnsureSignIn(std::function<void(bool)> then) {
  // A sign-in already in progress is not waited for.
  if (isInitialized || isInitializing) {
    // True here can also mean that the sign-in is still running, so it does not promise a filled
    // userId; PostBestScore checks for that itself.
    then(true);
    return;
  }
  StartTask(coEnsureSignIn(std::move(then)));
}

// Owns the continuation across the wait. Only the sign-in is awaited: the sign-up or rank request
// it starts may still be open when the continuation runs.
eng::Task NetworkManager::coEnsureSignIn(std::function<void(bool)> then) {
  co_await SignInAnonymously();
  then(isInitialized);
}

void NetworkManager::ApplyRank(const Json& value) {
  // A value that is not a usable number leaves the old rank in place and raises no event.
  std::optional<int32_t> rank = proto::TreeNumber(value);
  if (!rank) return;
  GameData::Instance()->SetRank(*rank);
  OnRankChanged.Raise();
}

// The play log counts in pending_ as well, so it too keeps this true until it is answered.
bool NetworkManager::IsBusy() const { return isInitializing || pending_ > 0; }

// --- User ---

void NetworkManager::SignUp() {
  if (!isInitialized) return;
  GameData* data = GameData::Instance();
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["name"] = data->NickName();
  params["avatar"] = data->Avatar();
  // Handlers given to Send may use this without a check of their own, because SendDetailed drops
  // the answer once alive_ is cleared.
  Send("/User/signUp", params, [this](const std::optional<Json>& answer) {
    if (!answer) return;
    eng::Prefs().SetInt(Define::IS_SIGNED_UP, 1);
    // GetTournamentRank sends nothing until this is set.
    isLoggedIn = true;
    if (const Json* rank = Member(*answer, "rank")) ApplyRank(*rank);
  });
}

void NetworkManager::SetUserName(const std::string& name, BoolCallback callback) {
  // An unchanged name sends nothing and reports false, so the callback cannot tell it from a
  // failed request.
  if (!isInitialized || name == GameData::Instance()->NickName()) {
    if (callback) callback(false);
    return;
  }
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["name"] = name;
  Send("/User/setName", params, [name, callback = std::move(callback)](const std::optional<Json>& answer) {
    // The local name changes only after the server accepted it, so a failure leaves the two in
    // step.
    if (answer) GameData::Instance()->SetNickName(name);
    if (callback) callback(answer.has_value());
  });
}

void NetworkManager::SetUserAvatar(int avatar, BoolCallback callback) {
  // The same rule as for the name: an unchanged avatar reports false without a request.
  if (!isInitialized || avatar == GameData::Instance()->Avatar()) {
    if (callback) callback(false);
    return;
  }
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["avatar"] = avatar;
  Send("/User/setAvatar", params, [avatar, callback = std::move(callback)](const std::optional<Json>& answer) {
    if (answer) GameData::Instance()->SetAvatar(avatar);
    if (callback) callback(answer.has_value());
  });
}

// --- Leaderboard ---

void NetworkManager::PostBestScore(int score) {
  EnsureSignIn([this, score](bool ok) {
    // Checked after the sign-in rather than before, since the sign-in may be what fills userId.
    if (!ok || userId.empty() || score <= 0) return;
    Json params = GetBaseFields();
    params["userId"] = userId;
    params["score"] = score;
    Send("/Leaderboard/postScore", params, [](const std::optional<Json>& answer) {
      if (!answer) return;
      const Json* top = Member(*answer, "topScore");
      const Json* rank = Member(*answer, "rank");
      std::optional<int32_t> topValue = top ? proto::TreeNumber(*top) : std::nullopt;
      std::optional<int32_t> rankValue = rank ? proto::TreeNumber(*rank) : std::nullopt;
      // Both numbers are needed before either is stored, so the saved top score and the rank come
      // from the same answer.
      if (!topValue || !rankValue) {
        eng::LogError("NetworkManager /Leaderboard/postScore: answer lacks topScore or rank");
        return;
      }
      eng::Prefs().SetInt(Define::SERVER_TOP_SCORE, *topValue);
      GameData::Instance()->SetRank(*rankValue);
      OnRankChanged.Raise();
    });
  });
}

void NetworkManager::GetUserRank() {
  Json params = GetBaseFields();
  params["userId"] = userId;
  Send("/Leaderboard/getUserRank", params, [this](const std::optional<Json>& answer) {
    if (!answer) return;
    if (const Json* rank = Member(*answer, "rank")) ApplyRank(*rank);
  });
}

void NetworkManager::GetLeaderboard(LeaderboardCallback callback) {
  // Without a userId nothing is sent and the callback does not run; callers must not wait for it.
  if (userId.empty()) return;
  Send("/Leaderboard/getLeaderboard", GetBaseFields(), [callback = std::move(callback)](const std::optional<Json>& answer) {
    // Stays empty both for a failed request and for a list that does not parse, so the callback
    // sees one kind of failure.
    std::optional<std::vector<proto::LeaderboardModel>> rows;
    if (answer) {
      const Json* list = Member(*answer, "leaderboard");
      std::string why;
      if (list && list->is_array()) rows = proto::LeaderboardModel::ListFromJson(*list, &why);
      if (!rows) eng::LogError("NetworkManager /Leaderboard/getLeaderboard: no usable leaderboard " + why);
    }
    if (callback) callback(std::move(rows));
  });
}

// --- Tournament ---

void NetworkManager::GetTournamentData() {
  // Ends in one of the two tournament events, loaded or failed, unless the service goes away
  // first.
  EnsureSignIn([this](bool ok) {
    if (!ok) {
      OnTournamentDataLoadFailed.Raise();
      return;
    }
    Json params = GetBaseFields();
    params["userId"] = userId;
    Send("/Tournament/getTournamentData", params, [](const std::optional<Json>& answer) {
      const Json* record = answer ? Member(*answer, "tournament") : nullptr;
      std::optional<proto::TournamentModel> model;
      std::string why;
      if (record && !record->is_null()) model = proto::TournamentModel::FromJson(*record, &why);
      if (!model) {
        // A failed request was already logged by SendDetailed; only an answer without a usable
        // tournament is logged here.
        if (answer) eng::LogError("NetworkManager /Tournament/getTournamentData: no usable tournament " + why);
        OnTournamentDataLoadFailed.Raise();
        return;
      }
      // A new record replaces the pointer instead of being written over the old one, so code still
      // holding the earlier tournament keeps it unchanged.
      GameData::Instance()->tournamentData = std::make_shared<proto::TournamentModel>(std::move(*model));
      OnTournamentDataLoaded.Raise();
    });
  });
}

void NetworkManager::FinishTournament(const std::vector<int>& score, int round, int playtime, int hammer,
                                      BoolCallback callback) {
  Finish("/Tournament/finishRound", score, round, playtime, hammer, std::move(callback));
}

void NetworkManager::FinishTournamentBonusRound(const std::vector<int>& score, int round, int playtime, int hammer,
                                                BoolCallback callback) {
  Finish("/Tournament/finishBonusRound", score, round, playtime, hammer, std::move(callback));
}

void NetworkManager::Finish(const char* path, const std::vector<int>& score, int round, int playtime, int hammer,
                            BoolCallback callback) {
  // The scores are copied because a sign-in may take many frames. path is kept as a bare pointer,
  // so it must outlive that wait, as the string literals of the two callers do.
  EnsureSignIn([this, path, score, round, playtime, hammer, callback = std::move(callback)](bool ok) {
    if (!ok) {
      if (callback) callback(false);
      return;
    }
    // The same text is sent as the score and fed to CheckValue, so the two must come from one
    // string; writing the list out a second time in another form would break the match.
    const std::string scoreText = proto::DumpCompact(Json(score));
    const auto& tournament = GameData::Instance()->tournamentData;
    Json params = GetBaseFields();
    params["userId"] = userId;
    // Without a loaded tournament the id goes out as 0.
    params["tournamentId"] = tournament ? tournament->id : 0;
    params["score"] = scoreText;
    params["c"] = proto::CheckValue(scoreText);
    params["round"] = round;
    params["playtime"] = playtime;
    params["hammer"] = hammer;
    Send(path, params, [callback](const std::optional<Json>& answer) {
      if (callback) callback(answer.has_value());
    });
  });
}

void NetworkManager::GetTournamentRank(int begin, TournamentRankCallback callback) {
  // Before the sign-up is known to be done, nothing is sent and the callback does not run.
  if (!isLoggedIn) return;
  Json params = GetBaseFields();
  params["begin"] = begin;
  Send("/Tournament/getLeaderboard", params, [this, callback = std::move(callback)](const std::optional<Json>& answer) {
    std::optional<std::vector<proto::TournamentRankModel>> rows;
    const Json* list = answer ? Member(*answer, "leaderboard") : nullptr;
    std::string why;
    if (list && list->is_array()) rows = proto::TournamentRankModel::ListFromJson(*list, &why);
    if (!rows) {
      if (answer) eng::LogError("NetworkManager /Tournament/getLeaderboard: no usable leaderboard " + why);
      if (callback) callback(std::nullopt);
      return;
    }
    if (callback) callback(std::move(rows));
    // The callback has already run, so code inside it still sees the previous tournamentRankMax.
    // Rows exist only if the answer did, which is why it can be read here without a check.
    if (const Json* max = Member(*answer, "rankMax")) {
      if (std::optional<int32_t> value = proto::TreeNumber(*max)) tournamentRankMax = *value;
    }
  });
}

void NetworkManager::CollectTournamentPrize(int tp, BoolCallback callback) {
  EnsureSignIn([this, tp, callback = std::move(callback)](bool ok) {
    if (!ok) {
      if (callback) callback(false);
      return;
    }
    Json params = GetBaseFields();
    params["userId"] = userId;
    params["tp"] = tp;
    // Nothing in GameData changes here; the callback only learns whether the server accepted the
    // request.
    Send("/Tournament/collectTournamentReward", params, [callback](const std::optional<Json>& answer) {
      if (callback) callback(answer.has_value());
    });
  });
}

void NetworkManager::TournamentPlayAgain(BoolCallback callback) {
  // Sent without EnsureSignIn, so it relies on an earlier sign-in for userId. The local tournament
  // record is not reset here.
  const auto& tournament = GameData::Instance()->tournamentData;
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["tournamentId"] = tournament ? tournament->id : 0;
  Send("/Tournament/resetTournamentRecord", params, [callback = std::move(callback)](const std::optional<Json>& answer) {
    if (callback) callback(answer.has_value());
  });
}

// --- Editor ---

void NetworkManager::IsAdmin(BoolCallback callback) {
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["name"] = GameData::Instance()->NickName();
  // The presence of an answer is the verdict: no member of it is read, and a failed request
  // reports false.
  Send("/Editor/IsAdmin", params, [callback = std::move(callback)](const std::optional<Json>& answer) {
    if (callback) callback(answer.has_value());
  });
}

void NetworkManager::SaveStage(int level, const LevelModel& data, BoolCallback callback) {
  // The short form wraps its callback in the detailed one and leaves out the failure text.
  SaveStage(level, data, SaveStageResult([callback = std::move(callback)](bool ok, const std::string&) {
    if (callback) callback(ok);
  }));
}

void NetworkManager::SaveStage(int level, const LevelModel& data, SaveStageResult callback) {
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["level"] = level;
  params["data"] = proto::Base64Encode(data.ToText());
  // A refusal's message reaches the log through SendDetailed.
  SendDetailed("/Editor/SaveStage", params,
               [callback = std::move(callback)](const std::optional<Json>& answer, const std::string& failure) {
                 if (callback) callback(answer.has_value(), failure);
               });
}

void NetworkManager::LoadStage(int level, LoadStageCallback callback) {
  LoadStage(level, LoadStageResult([callback = std::move(callback)](bool ok, std::optional<LevelModel> model, const std::string&) {
    if (callback) callback(ok, std::move(model));
  }));
}

void NetworkManager::LoadStage(int level, LoadStageResult callback) {
  Json params = GetBaseFields();
  params["userId"] = userId;
  params["level"] = level;
  SendDetailed("/Editor/LoadStage", params,
               [callback = std::move(callback)](const std::optional<Json>& answer, const std::string& failure) {
                 const Json* record = answer ? Member(*answer, "stageData") : nullptr;
                 std::optional<LevelModel> model;
                 // Starts as the reason from SendDetailed and is replaced when the answer lacks
                 // stageData or the record does not parse, so the callback gets the cause nearest
                 // to the failure.
                 std::string why = failure;
                 if (answer && (!record || record->is_null())) why = "the answer holds no stageData";
                 if (record && !record->is_null()) {
                   model = LevelModel::FromJson(*record, &why);
                   if (!model) eng::LogError("NetworkManager /Editor/LoadStage: " + why);
                 }
                 // Tested only after parsing, so a bad record reaches the log even when nobody
                 // asked for the result.
                 if (!callback) return;
                 if (model) {
                   callback(true, std::move(model), std::string());
                 } else {
                   callback(false, std::nullopt, why);
                 }
               });
}

void NetworkManager::FetchLocalLevels() { FetchLocalLevels(nullptr); }

namespace {
// Writes `text` as the whole file `path`: into a temporary file beside it, then renamed over it,
// so a reader sees the old file or the new one and never a part. False (and why) on any failure;
// the temporary file is removed again.
bool WriteWholeFile(const std::filesystem::path& path, const std::string& text, std::string& why) {
  std::filesystem::path temp = path;
  // Appending extends the file name, as in level_7.txt.tmp, and keeps the file in the same folder
  // for the rename.
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // A file that could not be opened is caught here too, because writing to it leaves the stream
    // failed.
    if (!out) {
      why = "cannot write " + temp.string();
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    why = "cannot replace " + path.string() + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}
}  // namespace

// Lets a record through only if it parses, its level number lies in range and the level is
// playable. The number becomes part of a file name in FetchLocalLevels, so a record that fails
// here must not be written.
std::optional<LevelModel> NetworkManager::FetchedLevel(const Json& record, std::string* why) {
  std::optional<LevelModel> model = LevelModel::FromJson(record, why);
  if (model && (model->level < 1 || model->level > Define::LEVEL_MAX)) {
    if (why) *why = "level " + std::to_string(model->level) + " is not 1 … " + std::to_string(Define::LEVEL_MAX);
    model.reset();
  }
  // A level already rejected for its number skips this test, which keeps the first reason in why.
  if (model && !model->IsPlayable(why)) model.reset();
  return model;
}

void NetworkManager::FetchLocalLevels(FetchResult callback) {
  Json params = GetBaseFields();
  params["userId"] = userId;
  // Worked out now and copied into the handler, so changing levelsRoot while the request runs does
  // not move the output. An empty root means the current directory.
  const std::filesystem::path folder = (levelsRoot.empty() ? std::filesystem::path(".") : std::filesystem::path(levelsRoot)) / kLevelFolder;
  SendDetailed("/Editor/LoadAllStages", params, [folder, callback = std::move(callback)](const std::optional<Json>& answer,
                                                                                          const std::string& failure) {
    const char* kWhere = "NetworkManager /Editor/LoadAllStages: ";
    auto fail = [&callback](const std::string& why) {
      if (callback) callback(false, 0, 0, why);
    };
    const Json* list = answer ? Member(*answer, "stageData") : nullptr;
    // SendDetailed has logged this failure already, so it is only passed on.
    if (!answer) return fail(failure);
    if (!list || list->is_null()) return fail("the answer holds no stageData");
    if (!list->is_array()) {
      eng::LogError(std::string(kWhere) + "stageData is not a list");
      return fail("stageData is not a list");
    }
    std::error_code ec;
    // The folder is not created; it has to exist before anything is written.
    if (!std::filesystem::is_directory(folder, ec)) {
      eng::LogError(std::string(kWhere) + "no level folder " + folder.string() + "; nothing written");
      return fail("no level folder " + folder.string());
    }
    // One bad record does not stop the rest. Of five records, one with level 0 and one whose write
    // fails give written 3 and refused 2, and the callback still reports true.
    int written = 0, refused = 0;
    for (size_t i = 0; i < list->size(); ++i) {
      const Json& item = (*list)[i];
      std::string why;
      std::optional<LevelModel> model = FetchedLevel(item, &why);
      if (!model) {
        // The record names the file: one that cannot be trusted names none.
        eng::LogError(std::string(kWhere) + "record " + std::to_string(i) + " refused, not written: " + why);
        ++refused;
        continue;
      }
      // Two records with the same level share this path: the later one replaces the earlier, and
      // both count as written.
      const std::filesystem::path path = folder / ("level_" + std::to_string(model->level) + ".txt");
      if (!WriteWholeFile(path, model->ToText(), why)) {
        eng::LogError(std::string(kWhere) + why);
        ++refused;
        continue;
      }
      ++written;
    }
    Indicator::Instance()->ShowMessage(std::to_string(written) + " Levels Loaded!", 1.0f);
    if (callback) callback(true, written, refused, std::string());
  });
}

// --- tournament level and play log ---

int NetworkManager::GetUserLevel(int exp) { return proto::GetUserLevel(exp); }

// Goes past LumWebRequest, so neither its reachability check nor its in-flight count applies. The
// fields are built here and carry no userId.
void NetworkManager::SendPlayLog(int stage, int extraMove, bool isWin) {
  const eng::DeviceInfo& device = eng::Device();
  std::string deviceId;
  // Dashes go and letters become lower case, so "AB-12" is sent as "ab12".
  for (char c : device.uniqueId)
    if (c != '-') deviceId += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Json params = Json::object();
  params["bundleId"] = device.appId;
  params["appVersion"] = device.appVersion;
  params["deviceId"] = deviceId;
  params["stage"] = stage;
  params["extraMove"] = extraMove;
  params["isWin"] = isWin ? 1 : 0;
  params["testGroup"] = ConfigManager::Instance()->AB_GROUP;
  // Raised before the post and lowered in the callback, as in SendDetailed.
  ++pending_;
  std::weak_ptr<bool> alive = alive_;
  // Straight to the HTTP client: the answer is not looked at, failures are only logged there.
  eng::Http().PostForm(LogServerUrl(), {{"params", proto::RequestEnvelope::ParamsValue(params)}}, kPlayLogTimeout,
                       [this, alive](const eng::HttpResponse& response) {
                         if (auto a = alive.lock(); !a || !*a) return;
                         --pending_;
                         if (!response.ok) eng::LogError("NetworkManager play log: " + response.error);
                       });
}
