#pragma once
// The non-zero "result" statuses of the server's refusals. Every refusal is sent with HTTP 200
// so the game reads it; only a body over the size cap (413) and an unknown path (404) use HTTP
// errors.
namespace gs {

enum ResultCode : int {
  kOk = 0,
  kBadRequest = 1,      // the envelope: form, Base64, JSON, not an object
  kBadField = 2,        // a field missing, of the wrong type or out of range
  kUnknownUser = 3,
  kNotAllowed = 4,      // editor rights needed
  kBadCheckValue = 5,
  kRoundRefused = 6,    // wrong tournament, not running, out of order, fifth round, no bonus round
  kImplausibleScore = 7,
  kNothingToCollect = 8,  // no prize waiting, or collected already
  kNotFound = 9,
  kBadLevel = 10,
  kTooLarge = 11,
  kStorageFailed = 12,
  kUnknownPath = 13,
};

}  // namespace gs
