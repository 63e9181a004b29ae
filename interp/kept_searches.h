// What the flow commands found by walking the running list (a case label's next command of its
// indent, a loop end's head, a label jump's target with its loop-stack operations), kept for the
// rest of the run so that a loop around them costs a few steps per pass instead of a walk.
//
// The table lives in the interpreter, beside the list and never in it: the lists are read-only
// to the handlers and one list runs in many interpreters. It names lines only, and every start,
// end and clear of a run empties it, so it never outlives the list it describes (the lists being
// run are never replaced during a run: the reloads clear the interpreters first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class KeptSearches {
 public:
  // The result kept for the line; empty when there is none.
  std::span<const int32_t> Find(int line) const {
    if (line < 0 || static_cast<size_t>(line) >= starts_.size() || starts_[static_cast<size_t>(line)] == kNone)
      return {};
    const size_t at = starts_[static_cast<size_t>(line)];
    return {values_.data() + at + 1, static_cast<size_t>(values_[at])};
  }

  // Keeps a result for a line of the running list of `listSize` commands. The storage is kept
  // from run to run, so a run that searches no more than earlier ones allocates nothing.
  void Keep(int line, size_t listSize, std::span<const int32_t> result) {
    if (starts_.empty()) starts_.assign(listSize, kNone);
    if (line < 0 || static_cast<size_t>(line) >= starts_.size() || result.empty()) return;
    starts_[static_cast<size_t>(line)] = values_.size();
    values_.push_back(static_cast<int32_t>(result.size()));
    values_.insert(values_.end(), result.begin(), result.end());
  }

  void Clear() {
    starts_.clear();
    values_.clear();
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> starts_;   // per line of the list: where its result starts in values_
  std::vector<int32_t> values_;  // per result: its length, then its entries
};
