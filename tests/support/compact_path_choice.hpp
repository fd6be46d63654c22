// The compact builder's path, chosen for the length of a scope: the builders
// made meanwhile take it, and the choice before comes back at the end.
#ifndef VARNSTEAD_TESTS_SUPPORT_COMPACT_PATH_CHOICE_HPP
#define VARNSTEAD_TESTS_SUPPORT_COMPACT_PATH_CHOICE_HPP

#include "conversion/compact_path.hpp"

namespace varnstead::testing {

class CompactPathChoice {
 public:
  explicit CompactPathChoice(conversion::CompactPath path)
      : previous_(conversion::ChosenCompactPath()) {
    conversion::ChooseCompactPath(path);
  }
  ~CompactPathChoice() { conversion::ChooseCompactPath(previous_); }
  CompactPathChoice(const CompactPathChoice&) = delete;
  CompactPathChoice& operator=(const CompactPathChoice&) = delete;

 private:
  conversion::CompactPath previous_;
};

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_COMPACT_PATH_CHOICE_HPP
