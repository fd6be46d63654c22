// Writes a recording whose truth is known, for trying the analysis commands
// and for drawing day plots:
//   make-recording FOLDER [sweep|days|nights|activity] [options]
// sweep: still in 26 orientations with movement between (about 17 minutes);
// days: whole days with sleep, a still hour 14:00-15:00, an active hour
// 18:00-19:00 and, on day two, the device off the body 09:00-12:00;
// nights: noon to noon, active afternoons and nights of still postures with
// twitches, turns and one awakening;
// activity: whole days with known minutes of each intensity of activity.
// Prints the plan (one line per stretch) on standard output. Never writes
// into a folder that already holds logs, unless told to replace them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "generator/recording_generator.hpp"

namespace {

constexpr const char* kUsage =
    "usage: make-recording FOLDER [sweep|days|nights|activity] [--days N]\n"
    "                      [--rate HZ] [--offset X,Y,Z] [--scale X,Y,Z]\n"
    "                      [--start UTC_SECONDS] [--records-per-log N] [--seed N]\n"
    "                      [--last-day-hours H] [--force]\n"
    "  counts = offset + g * scale on each axis (default offset 0,0,0, scale\n"
    "  4096,4096,4096)\n"
    "  days: 2 days at 25 Hz by default; nights: 2 nights (--days) at 25 Hz from\n"
    "  noon of 2015-06-01 UTC; activity: 2 days at 25 Hz, the last one cut after\n"
    "  H hours; sweep: 100 Hz; at most 366 days\n"
    "  --start: UTC seconds from 946684800 (2000-01-01) to 4070908800 (2099-01-01)\n"
    "  FOLDER is made if missing; one that already holds files whose names begin\n"
    "  with \"r\" (the names logs take) is refused, so that two recordings never\n"
    "  mix; --force removes those files first (regular files only)\n";

// The entries of folder whose names begin with "r": what a recording there
// would take for its logs.
std::vector<std::filesystem::directory_entry> EntriesNamedAsLogs(const std::string& folder) {
  std::vector<std::filesystem::directory_entry> named;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == 'r') named.push_back(*it);
  }
  std::sort(named.begin(), named.end());
  return named;
}

// 0 when folder may take the new logs, else the exit code after saying why.
int ClearForNewLogs(const std::string& folder, bool force) {
  const auto named = EntriesNamedAsLogs(folder);
  if (named.empty()) return 0;
  if (!force) {
    std::fprintf(stderr,
                 "make-recording: %s already holds logs (%s%s); give an empty or new folder, or --force to "
                 "replace them\n",
                 folder.c_str(), named.front().path().filename().string().c_str(), named.size() > 1 ? ", ..." : "");
    return 73;
  }
  // All are looked at before any goes, so a refusal leaves the folder as it was.
  for (const auto& entry : named) {
    std::error_code error;
    if (entry.is_symlink(error) || !entry.is_regular_file(error)) {
      std::fprintf(stderr, "make-recording: %s: not removed (only regular files are replaced)\n",
                   entry.path().string().c_str());
      return 73;
    }
  }
  for (const auto& entry : named) {
    std::error_code error;
    if (!std::filesystem::remove(entry.path(), error)) {
      std::fprintf(stderr, "make-recording: %s: cannot be removed: %s\n", entry.path().string().c_str(),
                   error.message().c_str());
      return 73;
    }
  }
  return 0;
}

bool ReadTriple(const char* text, std::array<double, 3>& values) {
  char* end = nullptr;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    values[axis] = std::strtod(text, &end);
    if (end == text || !std::isfinite(values[axis]) || (axis < 2 && *end != ',')) return false;
    text = end + 1;
  }
  return *end == '\0';
}

// The device writes years 2000..2099; a recording of the most days from the
// latest start still ends within them.
constexpr std::int64_t kEarliestStart = 946'684'800;  // 2000-01-01T00:00:00Z
constexpr std::int64_t kLatestStart = 4'070'908'800;  // 2099-01-01T00:00:00Z
constexpr std::int64_t kMostDays = 366;
constexpr std::int64_t kLatestRecordTime = 4'102'444'799;  // 2099-12-31T23:59:59Z
// As many records as the largest usable log holds.
constexpr std::int64_t kMostRecordsPerLog = 13'421'769;

// The whole number an option was given, from least to most; false, after
// saying so, for anything else (a typing slip never becomes 0).
bool ReadWhole(const std::string& option, const char* text, std::int64_t least, std::int64_t most,
               std::int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(text, &end, 10);
  if (end != text && *end == '\0' && errno == 0 && read >= least && read <= most) {
    value = read;
    return true;
  }
  std::fprintf(stderr, "make-recording: %s: not a whole number from %lld to %lld: '%s'\n", option.c_str(),
               static_cast<long long>(least), static_cast<long long>(most), text);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnstead::samples;
  // --help and --force may stand anywhere; the rest are words and pairs.
  std::vector<char*> args(argv, argv + argc);
  bool force = false;
  for (std::size_t i = 1; i < args.size();) {
    const std::string word = args[i];
    if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--force") {
      force = true;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 64;
  }
  const std::string folder = argv[1];
  int at = 2;
  std::string kind = "sweep";
  if (at < argc && argv[at][0] != '-') kind = argv[at++];
  int days = 2;
  int rate = kind == "sweep" ? 100 : 25;
  double lastDayHours = 24;
  RecordingPlan settings;
  bool recordsPerLogGiven = false, startGiven = false;
  for (; at + 1 < argc; at += 2) {
    const std::string option = argv[at];
    const char* value = argv[at + 1];
    std::int64_t whole = 0;
    char* end = nullptr;
    if (option == "--days") {
      if (!ReadWhole(option, value, 1, kMostDays, whole)) return 64;
      days = static_cast<int>(whole);
    } else if (option == "--rate") {
      if (!ReadWhole(option, value, 1, 1000, whole)) return 64;
      rate = static_cast<int>(whole);
    } else if (option == "--offset" || option == "--scale") {
      if (!ReadTriple(value, option == "--offset" ? settings.offset : settings.scale)) {
        std::fprintf(stderr, "make-recording: %s: three finite numbers X,Y,Z, not '%s'\n", option.c_str(), value);
        std::fputs(kUsage, stderr);
        return 64;
      }
    } else if (option == "--start") {
      if (!ReadWhole(option, value, kEarliestStart, kLatestStart, settings.startTime)) return 64;
      startGiven = true;
    } else if (option == "--records-per-log") {
      if (!ReadWhole(option, value, 1, kMostRecordsPerLog, whole)) return 64;
      settings.recordsPerLog = static_cast<std::uint32_t>(whole);
      recordsPerLogGiven = true;
    } else if (option == "--last-day-hours") {
      lastDayHours = std::strtod(value, &end);
      if (end == value || *end != '\0' || !(lastDayHours > 0 && lastDayHours <= 24)) {
        std::fprintf(stderr, "make-recording: --last-day-hours: a number above 0, at most 24, not '%s'\n", value);
        std::fputs(kUsage, stderr);
        return 64;
      }
    } else if (option == "--seed") {
      if (!ReadWhole(option, value, 0, UINT32_MAX, whole)) return 64;
      settings.seed = static_cast<std::uint32_t>(whole);
    } else {
      std::fprintf(stderr, "make-recording: %s: no such option\n", option.c_str());
      std::fputs(kUsage, stderr);
      return 64;
    }
  }
  const auto refuse = [](const std::string& why) {
    std::fprintf(stderr, "make-recording: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 64;
  };
  if (at != argc) return refuse(std::string(argv[at]) + ": " + (argv[at][0] == '-' ? "an option without its value" : "one word too many"));
  if (kind != "sweep" && kind != "days" && kind != "nights" && kind != "activity") {
    return refuse(kind + ": no such kind of recording (sweep, days, nights or activity)");
  }
  if (!RateFitsRecords(rate)) {
    return refuse("--rate " + std::to_string(rate) +
                  ": not a rate whose records hold whole samples (10, 20, 25, 40, 50, 100, 125, 200, 250, 500 or "
                  "1000 Hz)");
  }
  RecordingPlan plan = kind == "days"       ? DaysPlan(days, rate)
                       : kind == "nights"   ? NightsPlan(days, rate, settings.seed)
                       : kind == "activity" ? ActivityPlan(days, rate, lastDayHours)
                                            : OrientationSweepPlan();
  plan.sampleRateHz = rate;
  plan.offset = settings.offset;
  plan.scale = settings.scale;
  if (startGiven || kind != "nights") plan.startTime = settings.startTime;
  plan.seed = settings.seed;
  if (recordsPerLogGiven) plan.recordsPerLog = settings.recordsPerLog;
  double seconds = 0;
  for (const Segment& segment : plan.segments) seconds += segment.seconds;
  if (static_cast<double>(plan.startTime) + seconds - 1 > static_cast<double>(kLatestRecordTime)) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%g", seconds / 3600);
    return refuse("--start " + std::to_string(plan.startTime) + ": the recording of " + hours +
                  " hours from there ends after 2099-12-31, the last day the device's two-digit years reach");
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (const int refused = ClearForNewLogs(folder, force); refused != 0) return refused;
  if (!WriteRecording(folder, plan)) {
    std::fprintf(stderr, "make-recording: %s: cannot write the logs\n", folder.c_str());
    return 73;
  }
  std::fputs(DescribePlan(plan).c_str(), stdout);
  return 0;
}
