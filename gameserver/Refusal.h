#pragma once
// A refusal on its way to the answer: the result status and the message the client logs.
#include <string>

#include "gameserver/ResultCode.h"

namespace gs {

struct Refusal {
  int status = kBadRequest;
  std::string message;
};

}  // namespace gs
