#pragma once
// How a player's round scores are kept in a store's text column: compact JSON of the list. Both
// stores read and write it the same way, so a database moved between them keeps its records.
#include <cstdint>
#include <string>
#include <vector>

namespace gs {

std::string EntryRecordText(const std::vector<std::int32_t>& record);
// The list back from its text; empty when the text is not a list of 32-bit integers.
std::vector<std::int32_t> EntryRecordFrom(const std::string& text);

}  // namespace gs
