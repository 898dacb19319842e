#pragma once
// The state of a tournament as the server reports it (stored as its integer value).
namespace proto {

enum class TournamentServerStatus { Unknown = 0, Active = 1, Pending = 2, Disabled = 3 };

}  // namespace proto
