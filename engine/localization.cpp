/*
 * Merges JSON files of translated terms into one in-memory table and answers text lookups from it.
 * Load empties the table, then hands each listed file to LoadFile, which adds terms but does not
 * replace those already there. Get reads that table in the current language and notes in reported_
 * which terms it has complained about, so repeated lookups do not flood the log.
 */
#include "engine/localization.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace eng {

size_t Localization::Load(const Resources& resources) {
  Clear();
  for (const ResourceEntry& entry : resources.List("Localization", ".json")) LoadFile(entry.path);
  return terms_.size();
}

bool Localization::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LogError("Localization: cannot read " + path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With exceptions off, malformed text gives a discarded value, which is not an object, so syntax
  // errors and a wrong top level both end in the branch below.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) {
    LogError("Localization: " + path + " is not a JSON object of terms");
    return false;
  }
  for (const auto& [term, texts] : root.items()) {
    if (!texts.is_object()) {
      LogWarning("Localization: term \"" + term + "\" in " + path + " is not an object of texts; skipped");
      continue;
    }
    if (terms_.count(term)) {
      LogWarning("Localization: term \"" + term + "\" in " + path + " repeats an earlier file; the first is kept");
      continue;
    }
    // The entry exists even if no string follows: {"A": {}} counts as a term, and Get("A") answers
    // "A".
    auto& byLanguage = terms_[term];
    for (const auto& [language, value] : texts.items())
      if (value.is_string()) byLanguage[language] = value.get<std::string>();
  }
  return true;
}

void Localization::Clear() {
  terms_.clear();
  reported_.clear();
}

std::string Localization::Get(const std::string& term) const {
  auto it = terms_.find(term);
  if (it == terms_.end()) {
    if (reported_.insert(term).second) LogError("Localization: missing term \"" + term + "\"");
    return term;
  }
  const auto& texts = it->second;
  if (auto text = texts.find(language_); text != texts.end()) return text->second;
  // The set is shared by all languages, so a term already reported stays quiet after a language
  // switch until Clear.
  if (reported_.insert(term).second)
    LogError("Localization: term \"" + term + "\" has no " + language_ + " text");
  if (auto text = texts.find("English"); text != texts.end()) return text->second;
  return term;
}

Localization& Loc() {
  static Localization localization;
  return localization;
}

}  // namespace eng
