/*
 * Builds plans of timed segments and turns a plan into raw log files whose samples follow it. The
 * plan makers append segments through small helpers that fill exactly the seconds they are given,
 * so the times within a day add up. WriteRecording checks the plan, then draws one sample after
 * another from a single PlanWalker, converts g to counts and fills a log in memory before writing
 * it. DescribePlan adds up the same segment lengths to print the truth the samples were made from.
 * The variation comes from the plan's seed and from running counters, so the same plan gives the
 * same walk again.
 */
#include "recording_generator.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>

#include "raw_log_generator.hpp"

namespace varnstead::samples {
namespace {

constexpr int kSamplesPerRecord = static_cast<int>(format::kSamplesPerRecord);

// The vector must not be zero, since its length is the divisor.
std::array<double, 3> Normalised(std::array<double, 3> v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& value : v) value /= length;
  return v;
}

// Uniform in [-1, 1), the same on every platform.
double Noise(std::uint32_t seed, std::uint64_t sample, std::uint32_t axis) {
  // Numbers each axis of each sample separately (sample 5, axis 2 is 17) and mixes that with the
  // seed. No state is kept, so a value depends on its three arguments alone and not on the order
  // of calls.
  std::uint64_t value = (sample * 3 + axis) ^ (std::uint64_t{seed} << 40);
  // Shifts and multiplications spread nearby inputs over all the bits; unsigned overflow simply
  // wraps, so the result is well defined.
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  value ^= value >> 33;
  // The top 53 bits fit a double exactly. Divided by 2^52 they lie in [0, 2), and less 1 in [-1,
  // 1); a shifted value of 2^52 gives 0.
  return static_cast<double>(value >> 11) / 4503599627370496.0 - 1.0;  // 2^52
}

// Rounds to the nearest count and then holds it within 16 bits, so that a strong swing saturates
// and does not wrap to the other sign: 8 g at 4096 counts per g is 32768 and becomes 32767.
std::int16_t ToCounts(double value) {
  return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Noise and twitching keep the defaults of Segment, so a caller wanting others sets them on the
// result.
Segment Still(double seconds, std::array<double, 3> gravity, std::string label = "still") {
  Segment s;
  s.kind = Segment::Kind::kStill;
  s.seconds = seconds;
  s.gravity = Normalised(gravity);
  s.label = std::move(label);
  return s;
}

// Noisier than a still segment (0.01 against 0.003 g). There is no sway until the caller sets
// swayDeg.
Segment Moving(double seconds, std::array<double, 3> gravity, double amplitudeG, double frequencyHz,
               std::string label) {
  Segment s;
  s.kind = Segment::Kind::kMovement;
  s.seconds = seconds;
  s.gravity = Normalised(gravity);
  s.amplitudeG = amplitudeG;
  s.frequencyHz = frequencyHz;
  s.noiseG = 0.01;
  s.label = std::move(label);
  return s;
}

// Appends segments lasting exactly the given seconds. The turn counter belongs to the caller and
// carries on from one sleep to the next, so a later sleep does not start again at the first
// posture.
void AddSleep(std::vector<Segment>& segments, double seconds, std::size_t& turn) {
  // Six ways of lying, spread over the sphere, so that a night's still
  // periods calibrate every axis.
  static const std::array<std::array<double, 3>, 6> kPostures = {
      {{0, 0, 1}, {0.7, 0, 0.7}, {0, 0.7, -0.7}, {-0.8, 0.2, 0.55}, {0.3, -0.6, -0.75}, {-0.6, -0.5, -0.6}}};
  // The 25 minutes include the turn: 1480 s lying and 20 s turning. Seven hours make 16 such
  // rounds and a last 1200 s of lying.
  constexpr double kLying = 25 * 60, kTurning = 20;
  while (seconds > 0) {
    const auto& posture = kPostures[turn++ % kPostures.size()];
    const double lying = std::min(seconds, kLying - kTurning);
    segments.push_back(Still(lying, posture, "asleep"));
    seconds -= lying;
    // Sleep that runs out while lying ends there, with no turn after it.
    if (seconds <= 0) break;
    const double turning = std::min(seconds, kTurning);
    segments.push_back(Moving(turning, posture, 0.15, 0.7, "turning over"));
    seconds -= turning;
  }
}

// The samples of the plan in order, one at a time.
class PlanWalker {
 public:
  // Keeps a reference, so the plan must outlive the walker and stay unchanged while it walks.
  explicit PlanWalker(const RecordingPlan& plan) : plan_(plan) {}

  std::array<double, 3> NextG() {
    // Time is worked out afresh from the sample number, so rounding errors do not build up over a
    // long recording.
    const double t = static_cast<double>(sample_) / plan_.sampleRateHz;
    // A segment owns its start but not its end: after 30 s at 100 Hz, sample 3000 is the first of
    // the next one. The loop can pass several very short segments at once, and stops at the last,
    // which also serves any later sample.
    while (segment_ + 1 < plan_.segments.size() && t >= segmentEnd_ + plan_.segments[segment_].seconds) {
      segmentEnd_ += plan_.segments[segment_].seconds;
      ++segment_;
    }
    const Segment& s = plan_.segments[segment_];
    std::array<double, 3> g = s.gravity;
    // The tilt follows the time since the recording began, not since the segment did. Being a
    // rotation, it changes the direction of gravity but not its length.
    if (s.kind == Segment::Kind::kMovement && s.swayDeg != 0) {
      // Tilted about the x axis.
      const double tilt = s.swayDeg * std::numbers::pi / 180 * std::sin(2 * std::numbers::pi * t / s.swaySeconds);
      g = {g[0], g[1] * std::cos(tilt) - g[2] * std::sin(tilt), g[1] * std::sin(tilt) + g[2] * std::cos(tilt)};
    }
    // The twitch takes the last second of each period, counted from the segment's start: with a
    // period of 200 s, from 199 to 200 s.
    const bool twitching = s.kind == Segment::Kind::kStill && s.twitchEverySeconds > 0 &&
                           std::fmod(t - segmentEnd_, s.twitchEverySeconds) >= s.twitchEverySeconds - 1;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
      if (s.kind == Segment::Kind::kMovement) {
        // The 2.1 radians between axes, about a third of a turn, keep the three from swinging in
        // step.
        g[axis] += s.amplitudeG * std::sin(2 * std::numbers::pi * s.frequencyHz * t + 2.1 * axis);
      }
      if (twitching) g[axis] += s.twitchG * std::sin(2 * std::numbers::pi * 4 * t + 2.1 * axis);
      g[axis] += s.noiseG * Noise(plan_.seed, sample_, axis);
    }
    ++sample_;
    return g;
  }

 private:
  const RecordingPlan& plan_;
  std::uint64_t sample_ = 0;
  std::size_t segment_ = 0;
  double segmentEnd_ = 0;  // start of the current segment, in seconds
};

}  // namespace

// A record lasts kSamplesPerRecord * 100 / rate hundredths, which must come out whole because
// record times are written in hundredths. With ten samples, 25 Hz gives 40, while 30 Hz leaves a
// remainder and is refused.
bool RateFitsRecords(int sampleRateHz) {
  return sampleRateHz >= 10 && sampleRateHz <= 1000 && (kSamplesPerRecord * 100) % sampleRateHz == 0;
}

double PlanSeconds(const RecordingPlan& plan) {
  double seconds = 0;
  for (const Segment& segment : plan.segments) seconds += segment.seconds;
  return seconds;
}

RecordingPlan OrientationSweepPlan() {
  RecordingPlan plan;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      for (int z = -1; z <= 1; ++z) {
        // The centre of the cube has no direction and could not be normalised. The other 26, at 40
        // s each, take 1040 s.
        if (x == 0 && y == 0 && z == 0) continue;
        const std::array<double, 3> direction{double(x), double(y), double(z)};
        plan.segments.push_back(Still(30, direction));
        plan.segments.push_back(Moving(10, direction, 0.4, 2, "turning"));
      }
    }
  }
  return plan;
}

// An arm in use, awake: it rests in one direction for a minute to a few,
// swaying as it works, then moves to another, so that its angle keeps
// changing as a waking arm's does; the movement's strength stays the same.
void AddLightMovement(std::vector<Segment>& segments, double seconds, std::size_t& spell) {
  // Four directions against five lengths: the same pairing returns only after 20 spells. One round
  // of lengths is 15 minutes.
  static const std::array<std::array<double, 3>, 4> kArmDirections = {
      {{0.2, -0.9, 0.3}, {0.5, -0.7, 0.5}, {-0.1, -0.6, 0.8}, {0.3, -0.95, -0.1}}};
  static constexpr std::array<double, 5> kSpellMinutes = {3, 1, 4, 2, 5};
  while (seconds > 0) {
    // The last spell is cut to what remains, so the total is exactly the seconds asked for.
    const double spellSeconds = std::min(seconds, kSpellMinutes[spell % kSpellMinutes.size()] * 60);
    Segment moving = Moving(spellSeconds, kArmDirections[spell % kArmDirections.size()], 0.12, 1.5, "light movement");
    moving.swayDeg = 20;
    segments.push_back(moving);
    seconds -= spellSeconds;
    ++spell;
  }
}

RecordingPlan DaysPlan(int days, int sampleRateHz) {
  RecordingPlan plan;
  plan.sampleRateHz = sampleRateHz;
  // At 25 Hz this is 54,000 records of 0.4 s.
  plan.recordsPerLog = static_cast<std::uint32_t>(6 * 3600 * sampleRateHz / kSamplesPerRecord);  // six hours
  constexpr double kHour = 3600;
  const std::array<double, 3> arm{0.2, -0.9, 0.3};
  std::size_t turn = 0, spell = 0;
  auto& s = plan.segments;
  for (int day = 0; day < days; ++day) {
    // The stretches of a day must add up to 24 hours (7+2+3+2+1+3+1+4+1), or every later day would
    // slip from midnight.
    AddSleep(s, 7 * kHour, turn);
    AddLightMovement(s, 2 * kHour, spell);
    if (day == 1) {
      Segment table = Still(3 * kHour, {0, 0, 1}, "off body");
      // Still supplied the posture; with this kind the walker adds nothing but noise to gravity.
      table.kind = Segment::Kind::kOffBody;
      table.noiseG = 0.001;
      s.push_back(table);
    } else {
      s.push_back(Moving(3 * kHour, {0.3, -0.8, 0.5}, 0.25, 1.8, "moderate movement"));
    }
    AddLightMovement(s, 2 * kHour, spell);
    s.push_back(Still(kHour / 2, {0.25, -0.55, 0.8}, "still hour"));
    s.push_back(Still(kHour / 2, {0.05, -0.45, 0.89}, "still hour"));
    AddLightMovement(s, 3 * kHour, spell);
    s.push_back(Moving(kHour, arm, 0.8, 2.5, "active hour"));
    AddLightMovement(s, 4 * kHour, spell);
    AddSleep(s, kHour, turn);
  }
  return plan;
}

RecordingPlan ActivityPlan(int days, int sampleRateHz, double lastDayHours) {
  RecordingPlan plan;
  plan.sampleRateHz = sampleRateHz;
  plan.recordsPerLog = static_cast<std::uint32_t>(6 * 3600 * sampleRateHz / kSamplesPerRecord);
  // Whole minutes, so that every boundary falls on a sample exactly.
  struct Spell {
    // Minutes from midnight at which the spell ends; it begins where the one before ended, so the
    // table must ascend.
    int untilMinute;
    double mg;
    const char* label;
  };
  static constexpr Spell kDay[] = {{8 * 60, 0, "inactive"},
                                   {10 * 60, kActivityLightMg, "light"},
                                   {10 * 60 + 20, kActivityModerateMg, "moderate"},
                                   {12 * 60, kActivityLightMg, "light"},
                                   {12 * 60 + 7, kActivityModerateMg, "moderate"},
                                   {18 * 60, kActivityLightMg, "light"},
                                   {18 * 60 + 30, kActivityVigorousMg, "vigorous"},
                                   {24 * 60, 0, "inactive"}};
  static constexpr std::array<std::array<double, 3>, 6> kAxes = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};
  constexpr double kTurnSeconds = 120;
  std::size_t turn = 0;
  for (int day = 0; day < days; ++day) {
    // Only the last day is cut short. Spells beyond the cut get an end equal to the time already
    // reached and add no segments.
    const double daySeconds = day + 1 == days ? std::min(24.0, lastDayHours) * 3600 : 86400;
    double at = 0;  // seconds into the day
    for (const Spell& spell : kDay) {
      const double until = std::min(spell.untilMinute * 60.0, daySeconds);
      // Steps of two minutes, the last one shorter when needed: the 7 minutes from 12:00 become
      // 120, 120, 120 and 60 s.
      for (; at < until; at = std::min(until, at + kTurnSeconds)) {
        Segment s;
        s.kind = Segment::Kind::kStill;
        s.seconds = std::min(until, at + kTurnSeconds) - at;
        // The excess over 1 g is the wanted intensity: 265.625 mg gives 1.265625 g, or 5184 counts
        // at 4096 per g. The segment is built by hand because Still would normalise this length
        // away.
        const double length = 1 + spell.mg / 1000;
        for (std::size_t axis = 0; axis < 3; ++axis) s.gravity[axis] = kAxes[turn % kAxes.size()][axis] * length;
        // Any noise would move the samples off those exact counts.
        s.noiseG = 0;
        s.label = spell.label;
        plan.segments.push_back(s);
        ++turn;
      }
    }
  }
  return plan;
}

RecordingPlan NightsPlan(int nights, int sampleRateHz, std::uint32_t seed) {
  RecordingPlan plan;
  plan.startTime = 1'433'160'000;  // 2015-06-01T12:00:00Z
  plan.sampleRateHz = sampleRateHz;
  plan.seed = seed;
  plan.recordsPerLog = static_cast<std::uint32_t>(6 * 3600 * sampleRateHz / kSamplesPerRecord);  // six hours
  constexpr double kMinute = 60, kHour = 3600;
  const std::array<double, 3> arm{0.2, -0.9, 0.3};
  // Lying on every side, so that a night's still periods calibrate every axis.
  static const std::array<std::array<double, 3>, 8> kPostures = {{{0, 0, 1},
                                                                 {0.9, 0.1, 0.4},
                                                                 {0, 0.8, -0.6},
                                                                 {-0.9, 0.2, 0.4},
                                                                 {0.3, -0.9, -0.3},
                                                                 {-0.2, -0.3, -0.93},
                                                                 {0.1, 0.95, 0.3},
                                                                 {-0.6, -0.5, -0.6}}};
  std::uint32_t state = seed * 2654435761u + 1;
  // The upper 24 bits of the state divided by 2^24 give a fraction in [0, 1). Each call advances
  // the state, so an added or reordered call changes every later draw.
  const auto uniform = [&state](double least, double most) {  // the same on every platform
    state = state * 1664525u + 1013904223u;
    return least + (most - least) * static_cast<double>(state >> 8) / 16777216.0;
  };
  const auto active = [&arm](double seconds, double amplitudeG, std::string label) {
    Segment moving = Moving(seconds, arm, amplitudeG, 1.5, std::move(label));
    moving.swayDeg = 40;
    return moving;
  };
  auto& s = plan.segments;
  std::size_t posture = 0;
  for (int night = 0; night < nights; ++night) {
    // Times within a night are seconds from noon: 10.5 h is 22:30, and the wake at 18 h 40 min is
    // 06:40 the next morning.
    const double onset = 10.5 * kHour + night * 7 * kMinute;  // after noon
    const double wake = 18 * kHour + 40 * kMinute + night * 3 * kMinute;
    const double awakening = onset + 3 * kHour;
    s.push_back(active(5 * kHour, 0.12, "light movement"));
    s.push_back(active(kHour, 0.8, "active hour"));
    s.push_back(active(onset - 6 * kHour, 0.12, "light movement"));
    double at = onset;
    bool woke = false;
    while (at < wake) {
      // Every posture 15 minutes or more, the last one up to the wake.
      double end = at + uniform(15, 80) * kMinute;
      // An end less than 15 minutes before the wake moves to the wake, so no short remnant
      // follows: with a wake at 06:40, a posture due to end at 06:30 lasts until 06:40.
      if (end > wake - 15 * kMinute) end = wake;
      Segment lying = Still(end - at, kPostures[posture++ % kPostures.size()], "asleep");
      lying.twitchEverySeconds = uniform(150, 300);
      s.push_back(lying);
      at = end;
      if (at >= wake) break;
      // The awakening waits for the first posture change at least three hours after onset and
      // takes the place of the turn there, once a night.
      if (!woke && at >= awakening) {
        Segment awake = Moving(10 * kMinute, {0.1, -0.8, 0.6}, 0.2, 1.2, "awake in the night");
        awake.swayDeg = 30;
        s.push_back(awake);
        at += 10 * kMinute;
        woke = true;
      } else {
        // The index has already moved on, so the turn swings about the posture that comes next.
        s.push_back(Moving(3, kPostures[posture % kPostures.size()], 0.4, 0.5, "turning over"));
        // This clock has to advance by the length of each segment added, since the wake and the
        // morning are reckoned from it.
        at += 3;
      }
    }
    // Carries the day on to the next noon: on the first night sleep ends at 18 h 40 min, leaving 5
    // h 20 min.
    s.push_back(active(24 * kHour - at, 0.12, "light movement"));
  }
  return plan;
}

bool WriteRecording(const std::string& folder, const RecordingPlan& plan, std::vector<std::string>* paths) {
  // The walker needs at least one segment to read, and with no records per log the loop below
  // would never advance.
  if (!RateFitsRecords(plan.sampleRateHz) || plan.segments.empty() || plan.recordsPerLog == 0) return false;
  const int hundredthsPerRecord = kSamplesPerRecord * 100 / plan.sampleRateHz;
  // Rounding guards against a sum of seconds falling just under a whole sample. Only whole records
  // are written: 25 samples make two records of ten and the other five are dropped.
  const auto records = static_cast<std::uint64_t>(std::llround(PlanSeconds(plan) * plan.sampleRateHz)) /
                       kSamplesPerRecord;
  // One walker serves all the logs, so the signal runs on unbroken from one file to the next.
  PlanWalker walker(plan);
  std::vector<std::uint8_t> buffer;
  for (std::uint64_t first = 0, log = 1; first < records; first += plan.recordsPerLog, ++log) {
    char name[32];
    std::snprintf(name, sizeof name, "r%04llu", static_cast<unsigned long long>(log));
    const std::string path = folder + "/" + name;
    const std::uint64_t count = std::min<std::uint64_t>(plan.recordsPerLog, records - first);
    // Counted from the start of the recording, not of the log, so record times continue across
    // files.
    const auto hundredthsAt = [&](std::uint64_t record) { return static_cast<std::int64_t>(record) * hundredthsPerRecord; };
    const auto header = MakeLogHeader(plan.startTime + hundredthsAt(first) / 100);
    buffer.assign(header.begin(), header.end());
    // The assignment above cut the buffer back to the header, so the records are zero-filled anew
    // for each log and bytes not set below stay zero.
    buffer.resize(static_cast<std::size_t>(kLogHeaderSize + count * kLogRecordSize));
    for (std::uint64_t r = 0; r < count; ++r) {
      std::uint8_t* out = buffer.data() + kLogHeaderSize + r * kLogRecordSize;
      const std::int64_t hundredths = hundredthsAt(first + r);
      // At 25 Hz record 3 is at 120 hundredths: one second after the start, and 20 hundredths.
      const std::string time = RecordTimeText(plan.startTime + hundredths / 100, static_cast<int>(hundredths % 100));
      std::memcpy(out, time.data(), time.size());
      for (int i = 0; i < kSamplesPerRecord; ++i) {
        const std::array<double, 3> g = walker.NextG();
        for (std::size_t axis = 0; axis < 3; ++axis) {
          // The conversion to unsigned keeps the two's complement bits, stored low byte first: -2
          // is 0xFFFE, written as FE FF.
          const auto bits = static_cast<std::uint16_t>(ToCounts(plan.offset[axis] + g[axis] * plan.scale[axis]));
          std::uint8_t* value = out + format::SampleOffset(static_cast<std::size_t>(i)) + 2 * axis;
          value[0] = static_cast<std::uint8_t>(bits & 0xFF);
          value[1] = static_cast<std::uint8_t>(bits >> 8);
        }
      }
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    // Logs finished before a failure stay in the folder, and paths names only those.
    if (!file || std::fwrite(buffer.data(), 1, buffer.size(), file.get()) != buffer.size()) return false;
    if (paths != nullptr) paths->push_back(path);
  }
  return true;
}

namespace {

// "2099-12-31T23:59:59Z" with the year in full: a segment's end may lie in
// 2100, past the device's two-digit years.
std::string IsoUtc(std::int64_t utcSeconds) {
  using namespace std::chrono;
  const sys_seconds at{seconds{utcSeconds}};
  // Rounds down, not towards zero, so the time of day is not negative even before 1970.
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{at - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

std::string DescribePlan(const RecordingPlan& plan) {
  // Indexed by the value of Segment::Kind, so the order must match that enum.
  static const char* const kKinds[] = {"still", "movement", "off-body"};
  std::string text;
  double at = 0;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const Segment& segment = plan.segments[i];
    // Touching segments of the same label read as one line.
    double seconds = segment.seconds;
    // Kind and label must both agree. The two still half hours of DaysPlan become one line, and so
    // do the two-minute turns of an ActivityPlan spell.
    while (i + 1 < plan.segments.size() && plan.segments[i + 1].label == segment.label &&
           plan.segments[i + 1].kind == segment.kind) {
      seconds += plan.segments[++i].seconds;
    }
    // Fractions of a second are dropped only for printing; the running time keeps them, so one
    // line's end is the next line's start.
    const auto from = plan.startTime + static_cast<std::int64_t>(at);
    const auto to = plan.startTime + static_cast<std::int64_t>(at + seconds);
    char line[160];
    std::snprintf(line, sizeof line, "%s  %s  %-8s  %s\n", IsoUtc(from).c_str(), IsoUtc(to).c_str(),
                  kKinds[static_cast<int>(segment.kind)], segment.label.c_str());
    text += line;
    at += seconds;
  }
  return text;
}

}  // namespace varnstead::samples
