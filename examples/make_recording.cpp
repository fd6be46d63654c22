// Writes a recording whose truth is known, for trying the analysis commands
// and for drawing day plots:
//   make-recording FOLDER [sweep|days|activity] [options]
// sweep: still in 26 orientations with movement between (about 17 minutes);
// days: whole days with sleep, a still hour 14:00-15:00, an active hour
// 18:00-19:00 and, on day two, the device off the body 09:00-12:00;
// activity: whole days with known minutes of each intensity of activity.
// Prints the plan (one line per stretch) on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "generator/recording_generator.hpp"

namespace {

constexpr const char* kUsage =
    "usage: make-recording FOLDER [sweep|days|activity] [--days N] [--rate HZ] [--offset X,Y,Z]\n"
    "                      [--scale X,Y,Z] [--start UTC_SECONDS] [--records-per-log N] [--seed N]\n"
    "                      [--last-day-hours H]\n"
    "  counts = offset + g * scale on each axis (default offset 0,0,0, scale 4096,4096,4096)\n"
    "  days, activity: 2 days at 25 Hz by default, the last one cut after H hours\n"
    "  (activity only); sweep: 100 Hz\n";

bool ReadTriple(const char* text, std::array<double, 3>& values) {
  char* end = nullptr;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    values[axis] = std::strtod(text, &end);
    if (end == text || (axis < 2 && *end != ',')) return false;
    text = end + 1;
  }
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnstead::samples;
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
  bool recordsPerLogGiven = false;
  for (; at + 1 < argc; at += 2) {
    const std::string option = argv[at];
    const char* value = argv[at + 1];
    if (option == "--days") days = std::atoi(value);
    else if (option == "--rate") rate = std::atoi(value);
    else if (option == "--offset" && ReadTriple(value, settings.offset)) continue;
    else if (option == "--scale" && ReadTriple(value, settings.scale)) continue;
    else if (option == "--start") settings.startTime = std::strtoll(value, nullptr, 10);
    else if (option == "--records-per-log") {
      settings.recordsPerLog = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
      recordsPerLogGiven = true;
    } else if (option == "--last-day-hours") lastDayHours = std::strtod(value, nullptr);
    else if (option == "--seed") settings.seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    else {
      std::fputs(kUsage, stderr);
      return 64;
    }
  }
  if (at != argc || (kind != "sweep" && kind != "days" && kind != "activity") || days < 1 ||
      !(lastDayHours > 0 && lastDayHours <= 24) || !RateFitsRecords(rate)) {
    std::fputs(kUsage, stderr);
    std::fputs("  rates: 10, 20, 25, 40, 50, 100, 125, 200, 250, 500 or 1000 Hz\n", stderr);
    return 64;
  }
  RecordingPlan plan = kind == "days"       ? DaysPlan(days, rate)
                       : kind == "activity" ? ActivityPlan(days, rate, lastDayHours)
                                            : OrientationSweepPlan();
  plan.sampleRateHz = rate;
  plan.offset = settings.offset;
  plan.scale = settings.scale;
  plan.startTime = settings.startTime;
  plan.seed = settings.seed;
  if (recordsPerLogGiven) plan.recordsPerLog = settings.recordsPerLog;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!WriteRecording(folder, plan)) {
    std::fprintf(stderr, "make-recording: %s: cannot write the logs\n", folder.c_str());
    return 73;
  }
  std::fputs(DescribePlan(plan).c_str(), stdout);
  return 0;
}
