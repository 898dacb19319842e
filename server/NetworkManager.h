#pragma once
// The game's only client of its own game server: the anonymous sign-in, the registration of the
// user id, one operation per server endpoint, the tournament level math and the stage play log.
//
// Every request is a form post with the single field "params" (the parameter object as compact
// JSON, UTF-8, standard Base64), answered with JSON whose "result" block decides success. Every
// failure (offline, time-out, HTTP error, bad body, non-zero status, missing key) is reported only
// through the operation's callback or event; nothing is retried, shown or stored. Callbacks run
// on the main thread. The user id is the player's credential and never goes into a log.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event.h"
#include "engine/task.h"
#include "protocol/LeaderboardModel.h"
#include "protocol/LevelModel.h"
#include "protocol/TournamentRankModel.h"
#include "shell/LumSingleton.h"

class AuthSdk;

class NetworkManager : public LumSingleton<NetworkManager> {
 public:
  using BoolCallback = std::function<void(bool)>;
  using LeaderboardCallback = std::function<void(std::optional<std::vector<proto::LeaderboardModel>>)>;
  using TournamentRankCallback = std::function<void(std::optional<std::vector<proto::TournamentRankModel>>)>;
  using LoadStageCallback = std::function<void(bool, std::optional<LevelModel>)>;
  // The editor's forms: the refusal's message (the server's, or why no answer came) with a failure.
  using SaveStageResult = std::function<void(bool ok, const std::string& message)>;
  using LoadStageResult = std::function<void(bool ok, std::optional<LevelModel>, const std::string& message)>;
  // ok when the server answered with a list; `written` files, `refused` records left out.
  using FetchResult = std::function<void(bool ok, int written, int refused, const std::string& message)>;

  // Raised after `Rank` of GameData was updated from a sign-up, best-score or rank answer.
  static eng::Event OnRankChanged;
  // Raised after `tournamentData` of GameData was replaced by a fresh record.
  static eng::Event OnTournamentDataLoaded;
  // Raised when the tournament data request failed (also when the sign-in failed first).
  static eng::Event OnTournamentDataLoadFailed;

  NetworkManager();
  ~NetworkManager() override;

  static constexpr int kRequestTimeout = 15;  // seconds, every game-server call
  static constexpr int kPlayLogTimeout = 60;  // seconds, the play log

  // The sign-in service used by the next NetworkManager created (tests, the console). Without
  // one, the server's own sign-in endpoint is used.
  static void UseAuthSdk(std::unique_ptr<AuthSdk> sdk);

  // --- state ---
  bool isInitializing = false;  // an anonymous sign-in is in progress
  bool isInitialized = false;   // the anonymous sign-in succeeded in this run
  bool isLoggedIn = false;      // the user is known to be registered with the game server
  int tournamentRankMax = 0;    // rows of the current tournament ranking (0 until known)
  std::string userId;           // sent with every request; empty until known
  // Seconds before a game-server call is abandoned (kRequestTimeout; tests shorten it).
  double requestTimeoutSeconds = kRequestTimeout;

  // --- settings ---
  // The game server's origin without trailing slash ("serverBaseUrl" of the settings).
  static std::string ServerUrl();
  // The full play-log address ("logServerUrl", else ServerUrl() + "/Analytics/logPlay").
  static std::string LogServerUrl();

  // --- sign-in ---
  // Asks the sign-in service for the user id, registers it or reads the rank (see the .cpp).
  eng::Task SignInAnonymously();
  // The first fields of every parameter object, in order: appVersion, bundleId, platform,
  // country, language, deviceModel, osVersion.
  nlohmann::ordered_json GetBaseFields() const;

  // --- User ---
  void SignUp();
  void SetUserName(const std::string& name, BoolCallback callback = nullptr);
  void SetUserAvatar(int avatar, BoolCallback callback = nullptr);

  // --- Leaderboard ---
  void PostBestScore(int score);
  void GetUserRank();
  // Never calls back while no user id is known.
  void GetLeaderboard(LeaderboardCallback callback);

  // --- Tournament ---
  void GetTournamentData();
  void FinishTournament(const std::vector<int>& score, int round, int playtime, int hammer, BoolCallback callback);
  void FinishTournamentBonusRound(const std::vector<int>& score, int round, int playtime, int hammer,
                                  BoolCallback callback);
  // Never calls back before the user is registered. `begin` is the number of rows already held.
  void GetTournamentRank(int begin, TournamentRankCallback callback);
  void CollectTournamentPrize(int tp, BoolCallback callback);
  void TournamentPlayAgain(BoolCallback callback);

  // --- Editor ---
  void IsAdmin(BoolCallback callback);
  void SaveStage(int level, const LevelModel& data, BoolCallback callback);
  void SaveStage(int level, const LevelModel& data, SaveStageResult callback);
  void LoadStage(int level, LoadStageCallback callback);
  void LoadStage(int level, LoadStageResult callback);
  // Writes every level the server holds to assets/Resources/Levels/level_{n}.txt under
  // `levelsRoot` (developers). Only n = 1 … 400 is ever written, each file whole (a temporary
  // file in the same folder, then a rename); a record with another level number, or one a round
  // could not be played from, is refused with a log line and leaves the folder as it was. The
  // folder must exist.
  void FetchLocalLevels();
  void FetchLocalLevels(FetchResult callback);
  // One record of the fetched list as FetchLocalLevels checks it before writing: read, numbered
  // 1 … LEVEL_MAX and playable. No value (and the reason in `why`) for a record it refuses.
  static std::optional<LevelModel> FetchedLevel(const nlohmann::ordered_json& record, std::string* why);
  // The folder the level folder's relative path starts from; empty is the working folder.
  std::string levelsRoot;
  static constexpr const char* kLevelFolder = "assets/Resources/Levels";

  // --- tournament level ---
  // The tournament level for a total of tournament points: level L from 50 × L × (L − 1) on.
  static int GetUserLevel(int exp);

  // --- stage play log (not through LumWebRequest's callback; the answer is ignored) ---
  void SendPlayLog(int stage, int extraMove, bool isWin);

  // Inside an operation's callback: the message the server gave with its refusal (empty on
  // success, for a lost or unreadable answer, and outside callbacks).
  const std::string& LastRefusal() const { return lastRefusal_; }

  // Requests of this client in flight, plus a running sign-in (the console waits on it).
  bool IsBusy() const;

 protected:
  void OnServiceCreated() override;
  void OnDestroyed() override;
  void Start() override;

 private:
  using AnswerHandler = std::function<void(const std::optional<nlohmann::ordered_json>& answer)>;
  // Posts the parameter object to ServerUrl() + path; the handler gets the parsed answer when
  // it passed the success test, else nothing.
  void Send(const std::string& path, const nlohmann::ordered_json& params, AnswerHandler handler);
  // The same, with the reason of a failure: the server's refusal message, or why no answer came.
  using DetailedHandler = std::function<void(const std::optional<nlohmann::ordered_json>& answer, const std::string& failure)>;
  void SendDetailed(const std::string& path, const nlohmann::ordered_json& params, DetailedHandler handler);
  // Runs `then` once the sign-in is made sure of: true when initialized (or a sign-in runs).
  void EnsureSignIn(std::function<void(bool)> then);
  eng::Task coEnsureSignIn(std::function<void(bool)> then);
  void Finish(const char* path, const std::vector<int>& score, int round, int playtime, int hammer,
              BoolCallback callback);
  // Sets Rank of GameData from a number in the answer and raises OnRankChanged.
  void ApplyRank(const nlohmann::ordered_json& value);

  std::unique_ptr<AuthSdk> auth_;
  std::string lastRefusal_;
  int pending_ = 0;  // requests of this client not yet answered
  // Lets callbacks that arrive after this service was torn down (app quit) do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
