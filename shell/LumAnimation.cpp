/*
 * Counts the number on a text up or down in steps, with one coroutine per call. A count is known
 * by its text's life token plus a serial number, and is listed in _runningObjects. A new call
 * copies the text's running entries into _killObjects; the older coroutine finds its own entry
 * when it next wakes, takes it off both lists and ends without writing.
 */
#include "shell/LumAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/number_format.h"

// Joins the digits and skips all other characters, so "1,250" reads as 1250.
int LumAnimation::ShownValue(const eng::ui::Text* text, int fallback) {
  if (!text) return fallback;
  long long shown = 0;
  bool any = false;
  for (char c : text->GetText()) {
    if (c >= '0' && c <= '9') {
      // Capping at every digit keeps the sum from overflowing and lets the result fit the int cast
      // below.
      shown = std::min<long long>(shown * 10 + (c - '0'), 2000000000LL);
      any = true;
    }
  }
  return any ? static_cast<int>(shown) : fallback;
}

void LumAnimation::AnimateFromShown(eng::ui::Text* text, int toValue, float duration, float delay) {
  if (!text) return;
  // A text without digits falls back to toValue, so the difference is zero and the text stays as
  // it is.
  AnimateNumberUGUI(text, ShownValue(text, toValue), toValue, duration, delay, "N0");
}

void LumAnimation::AnimateNumberUGUI(eng::ui::Text* text, int fromValue, int toValue, float duration, float delay,
                                     const std::string& format) {
  if (!text) return;
  // Widened first, because the difference of two ints may not fit an int.
  const long long from = fromValue, to = toValue;
  const long long diff = to - from;
  if (diff == 0) return;
  // Single precision on purpose: 600 / (0.2f x 60) must be 50, not 49.999...
  long long step = duration > 0 ? static_cast<long long>(static_cast<float>(diff) / (duration * 60.0f)) : diff;
  // A small difference truncates to zero, as 10 / 60 does for one second; without a step of at
  // least one the loop would never reach its target.
  if (step == 0) step = diff > 0 ? 1 : -1;

  // Entries of texts that are gone can never match again; drop them.
  std::erase_if(_runningObjects, [](const Entry& e) { return !*e.text; });
  std::erase_if(_killObjects, [](const Entry& e) { return !*e.text; });

  std::shared_ptr<bool> token = text->AliveToken();
  for (const Entry& running : _runningObjects) {
    if (running.text != token) continue;
    // A stopping count erases just one request, so a second one for the same animation would be
    // left over.
    bool requested = std::any_of(_killObjects.begin(), _killObjects.end(), [&](const Entry& k) {
      return k.text == token && k.animation == running.animation;
    });
    if (!requested) _killObjects.push_back(running);
  }
  const uint64_t animation = nextAnimation_++;
  _runningObjects.push_back({token, animation});

  // Seconds per unit of difference: 10 over one second waits 0.1 s per step of 1, while 600 over
  // 0.2 s waits less than a frame, so there the step of 50 sets the pace.
  const double interval = std::max(0.0, static_cast<double>(duration)) / static_cast<double>(std::llabs(diff));
  StartTask(coAnimateNumber(eng::NodeRef<eng::ui::Text>(text), token, animation, from, to, step, interval,
                            std::max(0.0f, delay), format));
}

void LumAnimation::RemoveOne(std::vector<Entry>& list, const std::shared_ptr<bool>& token, uint64_t animation) {
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Entry& e) { return e.text == token && e.animation == animation; });
  if (it != list.end()) list.erase(it);
}

eng::Task LumAnimation::coAnimateNumber(eng::NodeRef<eng::ui::Text> text, std::shared_ptr<bool> token, uint64_t animation,
                                        long long from, long long to, long long step, double interval, double delay,
                                        std::string format) {
  co_await eng::Wait(delay);
  long long current = from;
  while (true) {
    // Looked up again after every wait, since the text may have gone; its list entries are then
    // dropped by the next count-up that starts.
    eng::ui::Text* shown = text.Get();
    if (!shown) co_return;
    auto kill = std::find_if(_killObjects.begin(), _killObjects.end(),
                             [&](const Entry& e) { return e.text == token && e.animation == animation; });
    if (kill != _killObjects.end()) {
      _killObjects.erase(kill);
      RemoveOne(_runningObjects, token, animation);
      co_return;
    }
    long long next = current + step;
    // The last step is cut to land on the target: 0 to 100 in 0.5 s goes by 3 up to 99, then shows
    // 100.
    if ((step > 0 && next > to) || (step < 0 && next < to)) next = to;
    shown->SetText(eng::FormatNumber(static_cast<double>(next), format, false));
    if (next == to) {
      RemoveOne(_runningObjects, token, animation);
      co_return;
    }
    current = next;
    co_await eng::Wait(interval);  // the scheduler never resumes a wait in the frame it began
  }
}
