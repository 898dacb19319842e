/*
 * Packs a parameter object into a form body and unpacks it again. Writing goes from compact JSON
 * to Base64 to form encoding, and Decode undoes these layers in the opposite order, checking each
 * before it opens the next. The last step goes through ParseOutsideJson, so its size and depth
 * limits apply to the decoded text.
 */
#include "protocol/RequestEnvelope.h"

#include "protocol/Base64.h"

namespace proto {

std::string RequestEnvelope::ParamsValue(const Json& params) { return Base64Encode(DumpCompact(params)); }

std::string RequestEnvelope::FormBody(const Json& params) { return "params=" + FormEncode(ParamsValue(params)); }

std::string RequestEnvelope::FormEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3 / 2);
  // The unsigned type matters: a signed byte from 0x80 up would shift to a negative index into
  // kHex.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '*') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      // Base64 padding "=" is 0x3D and becomes "%3D". A Base64 "+" must become "%2B", since
      // FormDecode turns a bare "+" into a space.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> RequestEnvelope::FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must exist: for "%4" the size is 2 and i + 2 is 2, so it is refused before
      // reading past the end.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<Json> RequestEnvelope::Decode(std::string_view body, std::string* why, const JsonLimits& limits) {
  auto fail = [why](std::string reason) -> std::optional<Json> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::optional<std::string> params;
  std::size_t start = 0;
  // An empty body still makes one pass, with an empty pair that is skipped. After the last field,
  // start becomes size + 1 and ends the loop.
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    // Fields are split before decoding, so an encoded "%26" inside a value is not taken for a
    // separator.
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      // Without "=", eq is npos and the whole pair is the key, with an empty value.
      auto key = FormDecode(pair.substr(0, eq));
      auto value = FormDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      if (!key || !value) return fail("bad form encoding");
      if (*key == "params") {
        if (params) return fail("params given twice");
        params = std::move(*value);
      }
    }
    start = end + 1;
  }
  if (!params) return fail("no params field");
  // Base64 of a text within the JSON limit is at most 4/3 of it.
  if (params->size() > limits.maxBytes / 3 * 4 + 4) return fail("params too large");
  // The bound above is rounded up: at the default limit it admits 5592408 characters, which can
  // hold 4194306 bytes, so ParseOutsideJson still applies the exact limit.
  auto text = Base64Decode(*params);
  if (!text) return fail("params is not Base64");
  std::string parseWhy;
  auto doc = ParseOutsideJson(*text, &parseWhy, limits);
  if (!doc) return fail("params " + parseWhy);
  if (!doc->is_object()) return fail("params is not a JSON object");
  return doc;
}

}  // namespace proto
