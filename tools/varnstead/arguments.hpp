// A small command-line parser: long options ("--name value", "--name=value"),
// a few one-letter aliases, "--" to end the options, and positional
// arguments. Each command lists the options it accepts; anything else is a
// usage error naming the offending word.
#ifndef VARNSTEAD_TOOL_ARGUMENTS_HPP
#define VARNSTEAD_TOOL_ARGUMENTS_HPP

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnstead_tool {

// A mistake on the command line; main turns it into exit code 64.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionRule {
  std::string_view name;   // without the leading "--"
  char shortName = '\0';   // '\0' when the option has no one-letter alias
  bool takesValue = false;
};

class ParsedArguments {
 public:
  bool Has(std::string_view name) const;
  // The value of an option that takes one; the last occurrence wins.
  std::optional<std::string> Value(std::string_view name) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }
  // Every option given, by name, with its value ("" for a flag).
  const std::map<std::string, std::string, std::less<>>& Options() const { return values_; }
  // More inputs, read from elsewhere than the command line (--inputs).
  void AppendPositionals(std::vector<std::string> more) {
    positionals_.insert(positionals_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }

  // Typed values; a malformed number is a usage error naming the option.
  std::optional<double> DoubleValue(std::string_view name) const;
  std::optional<std::int32_t> Int32Value(std::string_view name) const;
  // A whole number from least to most; anything else is a usage error that
  // gives the option's own range ("--width: from 600 to 8000 pixels, ...").
  std::optional<std::int32_t> WholeNumberValue(std::string_view name, std::int32_t least, std::int32_t most,
                                               std::string_view unit = {}) const;

 private:
  friend ParsedArguments ParseArguments(std::span<const std::string>, std::span<const OptionRule>);
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> positionals_;
};

ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const OptionRule> rules);

// Whole-string number parsing shared by the option readers.
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_ARGUMENTS_HPP
