#pragma once
// The one gate every piece of outside JSON passes before it is parsed: saved data, settings,
// remote configuration, console lines, server requests and answers, level files. It refuses text
// that is too large or nested too deeply before the parser sees it, so no input can exhaust the
// stack or memory, and says why in a short message the caller logs.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace proto {

struct JsonLimits {
  std::size_t maxBytes = 4 * 1024 * 1024;
  int maxDepth = 64;
};

// The deepest nesting of objects and arrays in the text, ignoring brackets inside strings.
// Stops counting (and returns a value above `stopAbove`) as soon as that depth is passed.
int JsonNestingDepth(std::string_view text, int stopAbove);

// Parses `text` as JSON within the limits. On refusal returns nothing and, when `why` is given,
// stores a one-line reason ("too large: 5000000 bytes (limit 4194304)", "nested deeper than 64",
// "not valid JSON").
std::optional<nlohmann::ordered_json> ParseOutsideJson(std::string_view text, std::string* why = nullptr,
                                                       const JsonLimits& limits = {});

}  // namespace proto
