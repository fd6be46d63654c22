// Makes recordings whose truth is known: a device with a given per-axis
// offset and scale (counts = offset + g * scale) worn through a plan of
// segments: still in some orientation, moving, or lying off the body. The
// analysis tests calibrate, summarise and look for non-wear in them and
// compare with the plan; the plots draw them.
#ifndef VARNSTEAD_EXAMPLES_RECORDING_GENERATOR_HPP
#define VARNSTEAD_EXAMPLES_RECORDING_GENERATOR_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnstead::samples {

struct Segment {
  enum class Kind { kStill, kMovement, kOffBody };
  Kind kind = Kind::kStill;
  double seconds = 0;
  std::array<double, 3> gravity{0, 0, 1};  // the direction of gravity in the device's axes (normalised)
  double amplitudeG = 0;                   // movement: the swing on each axis
  double frequencyHz = 2;                  // movement: its pace
  double noiseG = 0.003;                   // uniform noise of this half-width on each axis
  double twitchEverySeconds = 0;           // still: a 1 s twitch this often (0: none)
  double twitchG = 0.06;                   // its swing on each axis
  double swayDeg = 0;                      // movement: the arm tilting this far back and forth
  double swaySeconds = 23;                 // in this time
  std::string label;                       // what a person would call it ("active hour")
};

struct RecordingPlan {
  std::int64_t startTime = 1'433'116'800;  // UTC seconds (2015-06-01T00:00:00Z), the first record
  int sampleRateHz = 100;  // see RateFitsRecords
  std::array<double, 3> offset{0, 0, 0};        // counts
  std::array<double, 3> scale{4096, 4096, 4096};  // counts per g
  std::vector<Segment> segments;
  std::uint32_t recordsPerLog = 36'000;  // an hour at 100 Hz
  std::uint32_t seed = 1;
};

// Whether the rate gives records a whole number of hundredths apart
// (10, 20, 25, 40, 50, 100, 125, 200, 250, 500 or 1000 Hz).
bool RateFitsRecords(int sampleRateHz);

double PlanSeconds(const RecordingPlan& plan);

// Still in 26 orientations (the axes, the edges and the corners of a cube),
// 30 s each, with 10 s of movement between: what autocalibration needs.
RecordingPlan OrientationSweepPlan();

// Days from midnight UTC: sleep with turns every 25 minutes from 23:00 to
// 07:00, light movement through the day (the arm resting in one of a few
// directions for 1 to 5 minutes, swaying), a still hour 14:00-15:00 (sitting,
// the posture changing once, at 14:30, between two still half hours), an
// active hour 18:00-19:00, and on the second day (when there is one) the
// device off the body, flat on a table, from 09:00 to 12:00.
RecordingPlan DaysPlan(int days, int sampleRateHz);

// Days from midnight UTC whose minutes of each intensity are known: the
// device lies still with a vector of exactly 1 g (inactive, ENMO 0), 1.0625 g
// (light, 62.5 mg), 1.265625 g (moderate, 265.625 mg) or 1.609375 g
// (vigorous, 609.375 mg), a whole number of counts at 4096 counts per g,
// turned to another axis every two minutes so that it never looks taken off.
// Each day: inactive to 08:00, light to 10:00, moderate 10:00-10:20 (a bout),
// light to 12:00, moderate 12:00-12:07 (no bout: at most 7 of any 10
// minutes), light to 18:00, vigorous 18:00-18:30 (a bout), inactive to
// midnight: 810, 573, 27 and 30 minutes, 50 of them in bouts. The last day
// ends after lastDayHours.
inline constexpr double kActivityLightMg = 62.5;
inline constexpr double kActivityModerateMg = 265.625;
inline constexpr double kActivityVigorousMg = 609.375;
RecordingPlan ActivityPlan(int days, int sampleRateHz, double lastDayHours = 24);

// Nights of a sleeping wrist between active days, from noon UTC of the
// first day: the afternoon and evening in light movement with an active hour
// 17:00-18:00; sleep from about 22:30 (each night a little later) to about
// 06:40, in postures held for 15 to 80 minutes with a 3 s turn between them
// and a 1 s twitch every few minutes that moves no posture, broken by one
// awakening of 10 minutes of movement after the posture in which three hours
// of sleep pass;
// then the morning in light movement until noon. The plan's "asleep",
// "turning over" and "awake in the night" lines are the truth.
RecordingPlan NightsPlan(int nights, int sampleRateHz, std::uint32_t seed);

// Writes the logs r0001, r0002, ... of the recording into folder (which must
// exist); false when a file cannot be written. Returns their paths in paths.
bool WriteRecording(const std::string& folder, const RecordingPlan& plan, std::vector<std::string>* paths = nullptr);

// One line per segment: start, end (ISO-8601 UTC) and its kind and label.
std::string DescribePlan(const RecordingPlan& plan);

}  // namespace varnstead::samples

#endif  // VARNSTEAD_EXAMPLES_RECORDING_GENERATOR_HPP
