#pragma once
// The table of translated texts. Every "*.json" file of the resource folder "Localization" holds
// terms, {"Term": {"English": "...", "Korean": "..."}}; the files merge into one table.
#include <map>
#include <set>
#include <string>

#include "engine/resources.h"

namespace eng {

class Localization {
 public:
  // Replaces the table with every "Localization/*.json" of the resources, files in name order.
  // A term that an earlier file already has keeps its first text (logged as a warning).
  // Answers the number of terms.
  size_t Load(const Resources& resources = Res());
  // Merges one file into the table; false (logged) when it is not a JSON object of terms.
  bool LoadFile(const std::string& path);
  void Clear();

  void SetLanguage(const std::string& language) { language_ = language; }
  const std::string& Language() const { return language_; }

  // The term's text in the current language, else its English text, else the term itself.
  // A missing term or translation is logged once per term.
  std::string Get(const std::string& term) const;
  bool Has(const std::string& term) const { return terms_.count(term) > 0; }

 private:
  std::map<std::string, std::map<std::string, std::string>, std::less<>> terms_;
  std::string language_ = "English";
  mutable std::set<std::string, std::less<>> reported_;
};

// The app's table.
Localization& Loc();

}  // namespace eng
