/*
 * Checks the rules that mark minutes as non-wear, asleep or of some intensity, and the step from
 * count epochs to minutes, mostly at values on either side of a limit. Minutes builds a grid from
 * short runs, the method under test gives one result a minute, and Runs turns marks into text that
 * can be compared with a literal. The last test builds its grid from epochs instead, through
 * MinutesOf.
 */
#include "analysis/counts/count_methods.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

// Minutes from runs of (minutes, counts); counts below 0 are minutes without samples.
MinuteGrid Minutes(std::initializer_list<std::pair<int, double>> runs) {
  MinuteGrid grid;
  for (const auto& [minutes, counts] : runs) {
    for (int i = 0; i < minutes; ++i) {
      // A minute without samples is stored with 0 counts, so only its present flag tells it from a
      // minute of real zeros.
      grid.counts.push_back(counts < 0 ? 0 : counts);
      grid.present.push_back(counts >= 0);
    }
  }
  return grid;
}

// The marked minutes as runs "from-to" (end exclusive).
std::string Runs(const std::vector<bool>& marks) {
  std::string text;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    // Go on only at the first marked minute of a run; later ones were covered when the run's end
    // was found. Without marks the text stays empty.
    if (!marks[i] || (i > 0 && marks[i - 1])) continue;
    std::size_t end = i;
    while (end < marks.size() && marks[end]) ++end;
    text += (text.empty() ? "" : " ") + std::to_string(i) + "-" + std::to_string(end);
  }
  return text;
}

struct NonwearCase {
  const char* what;
  MinuteGrid minutes;
  NonwearMethod method;
  const char* expected;
};

TEST(CountMethods, NonwearAtEachRulesEdge) {
  using enum NonwearMethod;
  const NonwearCase cases[] = {
      {"choi: 90 zeros", Minutes({{5, 300}, {90, 0}, {5, 300}}), kChoi, "5-95"},
      {"choi: 89 zeros", Minutes({{5, 300}, {89, 0}, {5, 300}}), kChoi, ""},
      {"choi: a 2-minute spike with 30 zeros either side stays inside",
       Minutes({{40, 0}, {2, 500}, {50, 0}, {1, 300}}), kChoi, "0-92"},
      {"choi: a 3-minute spike ends the run", Minutes({{60, 0}, {3, 5}, {60, 0}, {1, 300}}), kChoi, ""},
      {"choi: 29 zeros before a spike end the run at it",
       Minutes({{1, 300}, {29, 0}, {2, 5}, {95, 0}, {1, 300}}), kChoi, "32-127"},
      {"choi: 29 zeros after a spike end the run at it",
       Minutes({{1, 300}, {95, 0}, {1, 5}, {29, 0}, {1, 300}}), kChoi, "1-96"},
      {"choi: a minute without samples ends the run", Minutes({{60, 0}, {1, -1}, {60, 0}}), kChoi, ""},
      {"troiano: 60 zeros", Minutes({{1, 300}, {60, 0}, {1, 300}}), kTroiano, "1-61"},
      {"troiano: 59 zeros", Minutes({{1, 300}, {59, 0}, {1, 300}}), kTroiano, ""},
      {"troiano: two minutes of up to 100 stay inside", Minutes({{30, 0}, {2, 100}, {30, 0}}), kTroiano, "0-62"},
      {"troiano: a minute over 100 ends it", Minutes({{30, 0}, {1, 101}, {30, 0}}), kTroiano, ""},
      {"troiano: a third non-zero minute ends it at its last zero", Minutes({{65, 0}, {3, 1}, {30, 0}}), kTroiano,
       "0-65"},
  };
  // The ranges follow from the run lengths. With 1 active minute, 29 zeros and a spike of 2, the
  // next run starts at minute 32 and its 95 zeros end at 127; the 29 zeros are too few to be
  // marked themselves.
  for (const NonwearCase& c : cases) EXPECT_EQ(Runs(NonwearMinutes(c.minutes, c.method)), c.expected) << c.what;
}

TEST(CountMethods, ColeKripkeWeighsFourMinutesBeforeAndTwoAfter) {
  // A lone minute of 1000 counts (A = 10): D = 0.001 * weight * 10 around it.
  const MinuteGrid lone = Minutes({{10, 0}, {1, 1000}, {10, 0}});
  std::vector<bool> asleep = SleepMinutes(lone, SleepMethod::kColeKripke);
  // Awake at the minute itself (2.30) and four minutes after it, where it is
  // the window's t-4 (1.06); asleep where it weighs 54, 58, 76 (t-3..t-1) or
  // 74, 67 (t+1, t+2).
  EXPECT_EQ(Runs(asleep), "0-10 11-14 15-21");
  // The minute alone: awake from 435 counts (0.23 * 4.35 >= 1), asleep at
  // 434.
  EXPECT_TRUE(SleepMinutes(Minutes({{5, 0}, {1, 434}, {5, 0}}), SleepMethod::kColeKripke)[5]);
  // Five minutes on either side fill the window of four before and two after, so the result rests
  // on the minute's own weight: 0.23 * 4.35 = 1.0005, against 0.998 at 434.
  EXPECT_FALSE(SleepMinutes(Minutes({{5, 0}, {1, 435}, {5, 0}}), SleepMethod::kColeKripke)[5]);
}

TEST(CountMethods, SadehAtTheEdgesOfItsTerms) {
  struct Case {
    double counts;
    bool asleep;
  };
  // Steady counts: PS = 7.601 - 0.065 x - 1.08 NAT - 0.703 ln(x + 1), NAT 11
  // for 50 <= x < 100; -3.995 at 126, -4.064 at 127.
  for (const Case c : {Case{0, true}, Case{49, true}, Case{50, false}, Case{99, false}, Case{100, true},
                       Case{126, true}, Case{127, false}}) {
    // Minute 15 of 30 has steady neighbours on both sides, so the SD term is 0. From 49 to 50
    // counts the NAT term takes off 11.88 and PS falls from about 1.67 to -10.29; at 100 that term
    // is gone and PS is back at -2.14, asleep again.
    EXPECT_EQ(SleepMinutes(Minutes({{30, c.counts}}), SleepMethod::kSadeh)[15], c.asleep) << c.counts;
  }
  // A lone capped minute: awake at it (PS = -5.04), asleep the minute after
  // (its SD over t-5..t still counts it: PS = -1.03) and before.
  const std::vector<bool> lone = SleepMinutes(Minutes({{10, 0}, {1, 5000}, {10, 0}}), SleepMethod::kSadeh);
  // Minute 10, the active one, is the only minute missing from the two runs, so it alone is awake.
  EXPECT_EQ(Runs(lone), "0-10 11-21");
}

TEST(CountMethods, CutPointSets) {
  struct Case {
    const char* set;
    double counts;
    const char* level;
  };
  for (const Case c : {Case{"troiano", 99, "sedentary"}, Case{"troiano", 100, "light"}, Case{"troiano", 2019, "light"},
                       Case{"troiano", 2020, "moderate"}, Case{"troiano", 5998, "moderate"},
                       Case{"troiano", 5999, "vigorous"}, Case{"freedson", 0, "light"},
                       Case{"freedson", 1951, "light"}, Case{"freedson", 1952, "moderate"},
                       Case{"freedson", 5725, "vigorous"}, Case{"freedson", 9498, "vigorous"},
                       Case{"freedson", 9499, "very_vigorous"}}) {
    const CutPointSet set = *NamedCutPoints(c.set);
    // A limit belongs to the level above it: 99 is sedentary and 100 light. The freedson set has
    // no sedentary level, so 0 counts are light there. The result for a minute is an index into
    // the set's names.
    EXPECT_EQ(set.names[IntensityMinutes(Minutes({{1, c.counts}}), set)[0]], c.level) << c.set << " " << c.counts;
  }
  const CutPointSet own = OwnCutPoints({10, 20, 30});
  EXPECT_EQ(own.names[IntensityMinutes(Minutes({{1, 20}}), own)[0]], "moderate");
  EXPECT_FALSE(NamedCutPoints("evenson"));
  // Own limits must rise strictly, so a repeated 10 is refused, and two limits are too few.
  EXPECT_THROW(OwnCutPoints({10, 10, 30}), AnalysisError);
  EXPECT_THROW(OwnCutPoints({10, 20}), AnalysisError);
}

TEST(CountMethods, MinutesLieOnTheTablesGrid) {
  std::vector<CountEpoch> epochs(3);
  epochs[0].startNs = 0;
  epochs[0].counts = {1, 2, 3};
  epochs[1].startNs = 2 * kNanosPerMinute;  // a minute without samples before it
  epochs[1].counts = {4, 5, 6};
  epochs[2].startNs = 3 * kNanosPerMinute;
  epochs[2].counts = {3, 0, 4};
  epochs[2].vectorMagnitude = 5;
  const MinuteGrid y = MinutesOf(epochs, kNanosPerMinute, CountAxis::kY);
  // Minutes 1 and 3 both read 0, but minute 1 has no epoch while minute 3 has one whose y count is
  // 0; present keeps them apart. ofEpoch gives each epoch's minute, skipping the missing one.
  EXPECT_EQ(y.counts, (std::vector<double>{2, 0, 5, 0}));
  EXPECT_EQ(y.present, (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(y.ofEpoch, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(MinutesOf(epochs, kNanosPerMinute, CountAxis::kVectorMagnitude).counts[3], 5);
  // Epochs of 30 s are refused rather than summed into minutes.
  EXPECT_THROW(MinutesOf(epochs, 30 * kNanosPerSecond, CountAxis::kY), AnalysisError);
}

}  // namespace
}  // namespace varnstead::analysis
