#pragma once
// Shared constants: storage keys, scene names, board size, limits, and the deployment settings,
// which are read from a settings file (DeploymentSettings) over built-in development defaults.
#include <string>

enum class GameMode { Solo = 0, Tournament = 1, Stage = 2 };

// Server addresses, links, keys and ids of a deployment. Development defaults are built in; a
// settings file overrides them, so no production value or secret lives in the code.
struct DeploymentSettings {
  std::string serverBaseUrl = "http://127.0.0.1:8080/";
  std::string logServerUrl;      // empty: serverBaseUrl + "/Analytics/logPlay"
  std::string supportEmail = "support@voltara.example";
  std::string appDownloadLink = "https://voltara.example/download";
  std::string storePageLink = "https://voltara.example/store";
  std::string adSdkKey;          // empty in development: the ad stand-in needs none
  std::string rewardedAdUnitId = "dev-rewarded";
  std::string leaderboardId = "dev-leaderboard";
  // The two coupon codes: 2000 coins and 10 hammers, and 500 coins and 5 hammers. Matched in lower
  // case without spaces; an empty code is switched off.
  std::string couponCode1 = "spark2026";
  std::string couponCode2 = "volt2026";
  // The games-service stand-in of the desktop: the signed-in account's name (empty: an account
  // without a name) and how a sign-in ends, "success", "cancel" or "fail".
  std::string playGamesAccount;
  std::string playGamesSignIn = "success";
};

namespace Define {
// Reads the settings file (JSON object with the member names above); missing and unknown members
// are ignored, a member of the wrong type is logged and keeps its value, an unreadable file logs
// and keeps them all. Returns false when the file was unusable. The app reads
// `<data folder>/settings.json` at start, or the file named by `--settings FILE`.
bool LoadSettings(const std::string& path);
// The same for settings text already read; `origin` names it in the log.
bool ParseSettings(const std::string& text, const std::string& origin);
const DeploymentSettings& Settings();
void SetSettings(const DeploymentSettings& settings);  // tests

// Scenes
inline constexpr const char* SCENE_SPLASH = "Splash";
inline constexpr const char* SCENE_TITLE = "Title";
inline constexpr const char* SCENE_GAME = "Game";
inline constexpr const char* SCENE_TOURNAMENT = "Tournament";
inline constexpr const char* SCENE_STAGE = "Stage";
// Audio
inline constexpr const char* BGM_MAIN = "Bgm1";
inline constexpr const char* BGM_GAME = "Bgm2";
inline constexpr const char* SFX_BUTTON = "Button";
// Board and limits
inline constexpr int BOARD_X = 5;
inline constexpr int BOARD_Y = 6;
inline constexpr int BLOCK_SPEED_LIMIT = 100;
inline constexpr int LEVEL_MAX = 400;
inline constexpr int PIGGY_BANK_COIN_CHANCE = 5;
inline constexpr int PIGGY_BANK_COIN_INTERVAL = 60;
inline constexpr float TOURNAMENT_TIME = 180.0f;

// Storage keys
inline constexpr const char* COIN = "COIN";
inline constexpr const char* HAMMER = "HAMMER";
inline constexpr const char* ROCKET_H = "ROCKET_H";
inline constexpr const char* ROCKET_V = "ROCKET_V";
inline constexpr const char* FREEZE = "FREEZE";
inline constexpr const char* TOP_SCORE = "TOP_SCORE";
inline constexpr const char* RANK = "RANK";
inline constexpr const char* EXP = "EXP";
inline constexpr const char* PLAY_COUNT = "PLAY_COUNT";
inline constexpr const char* CONSUME_HAMMER = "CONSUME_HAMMER";
inline constexpr const char* CONSUME_PREVIEW = "CONSUME_PREVIEW";
inline constexpr const char* CONSUME_512 = "CONSUME_512";
inline constexpr const char* STAGE = "STAGE";
inline constexpr const char* BINGO_LEVEL = "BINGO_LEVEL";
inline constexpr const char* RANK_USER_NAME = "RANK_USER_NAME";
inline constexpr const char* AVATAR = "AVATAR";
inline constexpr const char* DAILY_BONUS_DAY = "DAILY_BONUS_DAY";
inline constexpr const char* DAILY_BONUS_COUNT = "DAILY_BONUS_COUNT";
inline constexpr const char* REVIEW_POPUP_ID = "REVIEW_POPUP_ID";
inline constexpr const char* IS_PROFILE_POPUP_SHOWN = "IS_PROFILE_POPUP_SHOWN";
inline constexpr const char* IS_TOURNAMENT_INFO_SHOWN = "IS_TOURNAMENT_INFO_SHOWN";
inline constexpr const char* PIGGY_BANK_TUTORIAL = "PIGGY_BANK_TUTORIAL";
inline constexpr const char* GAME_STATUS = "GAME_STATUS";
inline constexpr const char* IS_TERM_ACCEPT = "IS_TERM_ACCEPT";
inline constexpr const char* KEY_LAUNCH_COUNT = "LAUNCH_COUNT";
inline constexpr const char* IS_MUSIC_ON = "IsMusicOn";
inline constexpr const char* IS_SOUND_FX_ON = "IsSoundFxOn";
inline constexpr const char* IS_VIBRATION_ON = "IsVibrationOn";
inline constexpr const char* IS_SB = "issb";
inline constexpr const char* TUTORIAL = "TUTORIAL";
inline constexpr const char* SERVER_TOP_SCORE = "SERVER_TOP_SCORE";
inline constexpr const char* RANK_USER_ID = "RANK_USER_ID";
inline constexpr const char* IS_SIGNED_UP = "IS_SIGNED_UP";
inline constexpr const char* GAME_CENTER_FAIL = "GameCenterFail";
inline constexpr const char* FIRST_OPEN = "FirstOpen";
inline constexpr const char* FIRST_INSTALL = "FirstInstall";
inline constexpr const char* BLOCK_COUNT_FORMAT = "BLOCK_COUNT_{0}";
inline constexpr const char* BINGO_COUNT_FORMAT = "BINGO_COUNT_{0}";

// Numbers for the server, the level files and the count-up: plain digits, no group separator.
std::string FormatNumber(long long value);
}  // namespace Define
