/*
 * Converts a list of round scores to compact JSON text and back.
 */
#include "gameserver/EntryRecord.h"

#include "protocol/JsonFields.h"
#include "protocol/JsonInput.h"

namespace gs {

std::string EntryRecordText(const std::vector<std::int32_t>& record) {
  return proto::DumpCompact(proto::Json(record));
}

std::vector<std::int32_t> EntryRecordFrom(const std::string& text) {
  std::vector<std::int32_t> record;
  auto doc = proto::ParseOutsideJson(text);
  if (doc) {
    std::string why;
    proto::Json holder = proto::Json::object();
    // ReadMember reads a named member, so the bare list is wrapped first: [3,9] becomes
    // {"r":[3,9]}.
    holder["r"] = *doc;
    proto::ReadMember(holder, "r", record, &why);
  }
  return record;
}

}  // namespace gs
