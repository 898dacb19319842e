#pragma once
// What the automation console shows of the tournament lobby.
#include <nlohmann/json.hpp>

// {"status":"Active|Pending|Unknown|Disabled","record":[...],"rank":N,"bestScore":N,
//  "timeLeft":"HH : MM : SS","join":B,"retry":B,"bonus":[B,B,B,B],"calculating":B} while the
// lobby is on screen; null otherwise. Before a record arrived the status is "Unknown".
nlohmann::ordered_json TournamentLobbyStateJson();
