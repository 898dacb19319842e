/*
 * Screens outside text for size and bracket depth before handing it to the JSON parser. The depth
 * scan is one flat pass over the characters with a few local counters, so deep nesting costs it no
 * stack.
 */
#include "protocol/JsonInput.h"

namespace proto {

int JsonNestingDepth(std::string_view text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        // Whatever follows a backslash is skipped, so an escaped quote does not end the string and
        // brackets after it stay ignored.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          // With stopAbove 64, the 65th open bracket returns 65 at once, while a depth of exactly
          // 64 passes.
          if (deepest > stopAbove) return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::optional<nlohmann::ordered_json> ParseOutsideJson(std::string_view text, std::string* why,
                                                       const JsonLimits& limits) {
  auto refuse = [why](std::string reason) -> std::optional<nlohmann::ordered_json> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (text.size() > limits.maxBytes) {
    return refuse("too large: " + std::to_string(text.size()) + " bytes (limit " +
                  std::to_string(limits.maxBytes) + ")");
  }
  if (JsonNestingDepth(text, limits.maxDepth) > limits.maxDepth) {
    return refuse("nested deeper than " + std::to_string(limits.maxDepth));
  }
  // With exceptions off, a syntax error comes back as a discarded value, which the next line
  // tests.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return refuse("not valid JSON");
  return doc;
}

}  // namespace proto
