#pragma once
// One step of a store's schema: applied once, in its own transaction, in version order, when a
// server starts on a database older than the list. Versions start at 1 and never change meaning
// once released; a new table or index is a new step at the end.
namespace gs {

struct Migration {
  int version;
  const char* sql;
};

}  // namespace gs
