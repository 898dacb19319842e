#pragma once
// What the app log holds, for tests that check a diagnostic was (or was not) written.
#include <string>

#include "engine/log.h"

// Whether any line kept since the start contains `needle`.
inline bool LogHas(const std::string& needle) {
  for (const std::string& line : eng::logsink::All()) {
    if (line.find(needle) != std::string::npos) return true;
  }
  return false;
}

// How many kept lines contain `needle`.
inline int LogCount(const std::string& needle) {
  int n = 0;
  for (const std::string& line : eng::logsink::All()) n += line.find(needle) != std::string::npos;
  return n;
}
