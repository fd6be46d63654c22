// Name patterns as the folder listing takes them: "*" for any run of
// characters, "?" for any one.
#ifndef VARNSTEAD_PLATFORM_NAME_PATTERN_HPP
#define VARNSTEAD_PLATFORM_NAME_PATTERN_HPP

#include <string>
#include <string_view>

namespace varnstead::platform {

// A run of "*" matches what one "*" does. Taken as one before any name is
// matched, a long run costs its length once per listing rather than once for
// every name (and every step back) in the folder.
template <typename Char>
std::basic_string<Char> WithStarRunsAsOne(std::basic_string_view<Char> pattern) {
  std::basic_string<Char> collapsed;
  collapsed.reserve(pattern.size());
  for (const Char c : pattern) {
    if (c == Char('*') && !collapsed.empty() && collapsed.back() == Char('*')) continue;
    collapsed.push_back(c);
  }
  return collapsed;
}

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_NAME_PATTERN_HPP
