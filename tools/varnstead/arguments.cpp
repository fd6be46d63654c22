/*
 * Sorts the words of a command line into options and positional arguments, then reads option
 * values as numbers on request. ParseArguments looks each option up in the caller's rules and
 * stores it under the rule's long name, so an alias and its long form share one entry. The typed
 * readers work from that map: an absent option gives nullopt, a malformed one throws UsageError,
 * so a caller can put in its default without hiding a mistake.
 */
#include "arguments.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace varnstead_tool {
namespace {

// The pointer returned points into the caller's rules and is good for as long as they live.
const OptionRule* FindLong(std::span<const OptionRule> rules, std::string_view name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

const OptionRule* FindShort(std::span<const OptionRule> rules, char name) {
  for (const OptionRule& rule : rules) {
    // Without the '\0' test, a rule that has no alias would match a NUL character in a word.
    if (rule.shortName != '\0' && rule.shortName == name) return &rule;
  }
  return nullptr;
}

}  // namespace

bool ParsedArguments::Has(std::string_view name) const { return values_.find(name) != values_.end(); }

// A flag that was given yields an empty string, not nullopt.
std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> ParsedArguments::DoubleValue(std::string_view name) const {
  const auto text = Value(name);
  if (!text) return std::nullopt;
  const auto value = ParseDouble(*text);
  if (!value) throw UsageError("--" + std::string(name) + ": not a number: '" + *text + "'");
  return value;
}

std::optional<std::int32_t> ParsedArguments::Int32Value(std::string_view name) const {
  const auto text = Value(name);
  if (!text) return std::nullopt;
  const auto value = ParseInt64(*text);
  // The range is tested in 64 bits before narrowing: 2147483648 parses well but is refused here
  // instead of wrapping to a negative number.
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    throw UsageError("--" + std::string(name) + ": not a whole number from -2147483648 to 2147483647: '" +
                     *text + "'");
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int32_t> ParsedArguments::WholeNumberValue(std::string_view name, std::int32_t least,
                                                              std::int32_t most, std::string_view unit) const {
  const auto text = Value(name);
  if (!text) return std::nullopt;
  const auto value = ParseInt64(*text);
  // Both bounds are allowed values.
  if (!value || *value < least || *value > most) {
    throw UsageError("--" + std::string(name) + ": from " + std::to_string(least) + " to " + std::to_string(most) +
                     (unit.empty() ? "" : " " + std::string(unit)) + ", a whole number, not '" + *text + "'");
  }
  return static_cast<std::int32_t>(*value);
}

ParsedArguments ParseArguments(std::span<const std::string> args, std::span<const OptionRule> rules) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" is shorter than two characters and so counts as positional.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      parsed.positionals_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    std::optional<std::string> inlineValue;
    if (word[1] == '-') {
      const std::string_view body = std::string_view(word).substr(2);
      const std::size_t equals = body.find('=');
      rule = FindLong(rules, body.substr(0, equals));
      // The first '=' splits the word, so "--output=a=b" gives "a=b", and "--output=" gives an
      // empty value rather than taking the next word.
      if (equals != std::string_view::npos) inlineValue = std::string(body.substr(equals + 1));
    } else {
      // Bundled one-letter flags ("-qf") come apart; the last may take a value.
      std::size_t at = 1;
      rule = FindShort(rules, word[at]);
      // Stops at an unknown letter, at an option that takes a value, or at the last letter. "-qfo
      // out" stores q and f, then leaves o to take the next word; "-oout" leaves "out" as the
      // inline value.
      while (rule != nullptr && !rule->takesValue && at + 1 < word.size()) {
        parsed.values_[std::string(rule->name)] = "";
        rule = FindShort(rules, word[++at]);
      }
      if (rule != nullptr && at + 1 < word.size()) inlineValue = word.substr(at + 1);
    }
    if (rule == nullptr) throw UsageError("unknown option '" + word + "'");
    const std::string name(rule->name);
    if (!rule->takesValue) {
      if (inlineValue) throw UsageError("--" + name + " takes no value");
      parsed.values_[name] = "";
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      // Taken as it stands, even with a leading '-', which lets "--sample-offset -5" work.
      inlineValue = args[++i];
    }
    parsed.values_[name] = *inlineValue;
  }
  return parsed;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Checking the end refuses trailing characters: "1.5g" parses up to the g and is no number.
  // from_chars ignores the locale, so the decimal sign is a point everywhere.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace varnstead_tool
