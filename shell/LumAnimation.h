#pragma once
// The count-up of numbers shown on screen (coins, scores). One animation per call; a new count-up
// on a text that is still counting stops the earlier one at its next step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/ui/text.h"
#include "shell/LumSingleton.h"

class LumAnimation : public LumSingleton<LumAnimation> {
 public:
  // Counts the number shown in `text` from fromValue to toValue over about `duration` seconds,
  // starting after `delay` seconds, each value formatted with `format` ("N0") without digit-group
  // separators. At 60 frames per second it advances once per frame; small differences advance by
  // one per duration / |toValue - fromValue| seconds. Equal values leave the text untouched. The
  // text may be destroyed meanwhile: the count then just ends.
  void AnimateNumberUGUI(eng::ui::Text* text, int fromValue, int toValue, float duration, float delay,
                         const std::string& format = "N0");
  // The count-up as screens use it: from the number `text` shows now to toValue.
  void AnimateFromShown(eng::ui::Text* text, int toValue, float duration, float delay = 0.0f);
  // The number a counter shows now (its digits), or `fallback` when it shows none.
  static int ShownValue(const eng::ui::Text* text, int fallback = 0);

  // One entry per running animation: the text (by its life token, so a later text at the same
  // address is never mistaken for it) and which animation it is.
  struct Entry {
    std::shared_ptr<bool> text;
    uint64_t animation = 0;
  };
  const std::vector<Entry>& RunningObjects() const { return _runningObjects; }
  const std::vector<Entry>& KillObjects() const { return _killObjects; }

 private:
  eng::Task coAnimateNumber(eng::NodeRef<eng::ui::Text> text, std::shared_ptr<bool> token, uint64_t animation,
                            long long from, long long to, long long step, double interval, double delay,
                            std::string format);
  void RemoveOne(std::vector<Entry>& list, const std::shared_ptr<bool>& token, uint64_t animation);

  std::vector<Entry> _runningObjects;
  // Stop requests: each names the animation it stops (the ones running when a newer one began).
  std::vector<Entry> _killObjects;
  uint64_t nextAnimation_ = 1;
};
