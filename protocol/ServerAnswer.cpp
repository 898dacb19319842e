/*
 * Opens answer envelopes and builds them. Read narrows the text step by step, from present to
 * parsed to object to result block, and each failure gives its own reason; Ok and Refusal write
 * the shape that Read expects.
 */
#include "protocol/ServerAnswer.h"

#include "protocol/JsonInput.h"

namespace proto {

std::optional<Json> ServerAnswer::Read(const std::optional<std::string>& text, ServerResultModel* result,
                                       std::string* why) {
  auto fail = [why](std::string reason) -> std::optional<Json> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (!text || text->empty()) return fail("no answer");
  std::string parseWhy;
  auto doc = ParseOutsideJson(*text, &parseWhy);
  if (!doc) return fail("answer " + parseWhy);
  if (!doc->is_object()) return fail("answer is not a JSON object");
  auto it = doc->find("result");
  if (it == doc->end()) return fail("answer has no result");
  if (it->is_null()) return fail("answer result is null");
  std::string readWhy;
  // Absent members keep their defaults, so an empty result object reads as status 0 and counts as
  // success.
  auto model = ServerResultModel::FromJson(*it, &readWhy);
  if (!model) return fail("answer " + readWhy);
  if (result) *result = *model;
  if (!model->IsOk()) return fail("refused with status " + std::to_string(model->status) + ": " + model->message);
  return doc;
}

Json ServerAnswer::Ok(const Json& data) {
  Json answer = Json::object();
  answer["result"] = ServerResultModel{}.ToJson();
  if (data.is_object()) {
    // Keys are copied by assignment, so a "result" key in data replaces the block set above.
    for (auto it = data.begin(); it != data.end(); ++it) answer[it.key()] = it.value();
  }
  return answer;
}

Json ServerAnswer::Refusal(int status, std::string message) {
  Json answer = Json::object();
  answer["result"] = ServerResultModel{status, std::move(message)}.ToJson();
  return answer;
}

}  // namespace proto
