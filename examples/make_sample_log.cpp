// Writes a raw log of generated records: the bundled sample, or larger logs
// for benchmarks and experiments.
//   make-sample-log OUT [RECORDS [PARTIAL_BYTES [START_SECONDS [SEED]]]]
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "generator/raw_log_generator.hpp"

namespace {

constexpr const char* kUsage = "usage: make-sample-log OUT [RECORDS [PARTIAL_BYTES [START_SECONDS [SEED]]]]\n";

constexpr const char* kHelp =
    "\n"
    "Writes a raw log of generated records to OUT: a 512-byte header whose text\n"
    "carries the start time, RECORDS records of 160 bytes whose times advance by\n"
    "a tenth of a second, and PARTIAL_BYTES bytes of an unfinished record.\n"
    "\n"
    "  RECORDS        whole records, 0 to 4294967295 (default 8)\n"
    "  PARTIAL_BYTES  0 to 159 (default 0)\n"
    "  START_SECONDS  the start time in UTC seconds, 946684800 to 4102444799\n"
    "                 (2000-01-01 to 2099-12-31, the years two digits can carry;\n"
    "                 default 1400000000, 2014-05-13T16:53:20Z)\n"
    "  SEED           0 to 4294967295 (default 1): the same seed, the same log\n"
    "\n"
    "Example:\n"
    "  make-sample-log r0001 10 0 1433145600 1\n";

// The whole word as a number from lowest to highest, or nothing.
std::optional<std::int64_t> ReadNumber(std::string_view word, std::int64_t lowest, std::int64_t highest) {
  // A minus sign is read as part of the number, but a leading plus or space is refused, because
  // from_chars skips neither.
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Parsing stops at the first character that does not fit, so the end must be the word's end:
  // "10x" yields 10 but stops at the x, and is refused.
  if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// Both bounds are inclusive, and the name is what the error message calls the argument.
struct NumberRule {
  const char* name;
  std::int64_t lowest;
  std::int64_t highest;
};

// In command-line order, since main checks argv[i] against kRules[i - 2]: argv[3] meets
// PARTIAL_BYTES. A new rule also needs a larger numbers array and a higher argc limit.
constexpr NumberRule kRules[] = {{"RECORDS", 0, 4294967295},
                                 {"PARTIAL_BYTES", 0, 159},
                                 {"START_SECONDS", 946684800, 4102444799},
                                 {"SEED", 0, 4294967295}};

}  // namespace

int main(int argc, char** argv) {
  // Help counts only as the sole argument; with anything after it, the dash test below refuses it
  // as a usage error.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The upper limit of 6 keeps i - 2 within the four rules. A leading dash is refused so that a
  // mistyped option does not become the name of an output file.
  if (argc < 2 || argc > 6 || argv[1][0] == '-') {
    std::fprintf(stderr, "%sTry 'make-sample-log --help' for more information.\n", kUsage);
    return 64;
  }
  std::int64_t numbers[4] = {};
  for (int i = 2; i < argc; ++i) {
    const NumberRule& rule = kRules[i - 2];
    const auto value = ReadNumber(argv[i], rule.lowest, rule.highest);
    if (!value) {
      std::fprintf(stderr, "make-sample-log: %s: not a whole number from %lld to %lld: '%s'\n", rule.name,
                   static_cast<long long>(rule.lowest), static_cast<long long>(rule.highest), argv[i]);
      return 64;
    }
    numbers[i - 2] = *value;
  }
  // Only the arguments given overwrite the shape, so the others keep its own defaults. The
  // narrowing casts lose nothing, because the rules have already capped those values at 4294967295
  // or lower.
  varnstead::samples::SampleLogShape shape;
  if (argc > 2) shape.wholeRecords = static_cast<std::uint32_t>(numbers[0]);
  if (argc > 3) shape.partialBytes = static_cast<std::uint32_t>(numbers[1]);
  if (argc > 4) shape.startTime = numbers[2];
  if (argc > 5) shape.seed = static_cast<std::uint32_t>(numbers[3]);
  if (!varnstead::samples::WriteSampleLog(argv[1], shape)) {
    std::fprintf(stderr, "make-sample-log: %s: cannot write\n", argv[1]);
    // 73 is EX_CANTCREAT in the sysexits convention, as the 64 above is EX_USAGE, so scripts can
    // tell a failed write from a bad command line.
    return 73;
  }
  return 0;
}
