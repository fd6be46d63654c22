/*
 * Checks that epochs flagged invalid are overwritten in place with the mean of the valid values at
 * the same slot of each day, and that those means are returned, one per slot.
 */
#include "analysis/epochs/imputation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/common/analysis_error.hpp"

namespace varnstead::analysis {
namespace {

TEST(ImputeBySlotTest, AnInvalidEpochTakesTheMeanOfItsSlotOverEveryBlock) {
  // Days of four epochs from the recording's start; the last day is partial.
  std::vector<double> values = {1, 2, 3, 4, /**/ 5, 60, 7, 8, /**/ 9, 10};
  const std::vector<std::uint8_t> valid = {1, 1, 0, 1, /**/ 1, 0, 0, 1, /**/ 1, 1};
  const std::vector<double> means = ImputeBySlot(values, valid, 4, -1);
  // Slot 0: (1 + 5 + 9) / 3; slot 1: (2 + 10) / 2; slot 2: none valid.
  EXPECT_EQ(means, (std::vector<double>{5, 6, -1, 6}));
  // With several blocks, the fill of -1 also replaces the invalid values of slot 2.
  EXPECT_EQ(values, (std::vector<double>{1, 2, -1, 4, /**/ 5, 6, -1, 8, /**/ 9, 10}));
}

TEST(ImputeBySlotTest, OneBlockHasNoOtherDayToTakeFrom) {
  std::vector<double> values = {1, 2, 3, 4};
  const std::vector<double> means = ImputeBySlot(values, std::vector<std::uint8_t>{1, 0, 1, 1}, 4);
  // The invalid 2 stays, although its slot's returned mean is the default fill, 0.
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(means, (std::vector<double>{1, 0, 3, 4}));
}

TEST(ImputeBySlotTest, RefusesFlagsThatAreNotOnePerValueAndEmptyDays) {
  std::vector<double> values = {1, 2, 3};
  EXPECT_THROW(ImputeBySlot(values, std::vector<std::uint8_t>{1, 1}, 2), AnalysisError);
  EXPECT_THROW(ImputeBySlot(values, std::vector<std::uint8_t>{1, 1, 1}, 0), AnalysisError);
}

TEST(SlotMeansTest, EpochsBeforeTheFirstTakeTheSlotOfTheSameTimeOfDay) {
  // The remainder -1 % 4 is -1 in C++, so negative epochs must wrap.
  EXPECT_EQ(SlotOf(-1, 4), 3u);
  EXPECT_EQ(SlotOf(-8, 4), 0u);
  EXPECT_EQ(SlotOf(9, 4), 1u);
  SlotMeans slots(3);
  slots.Add(0, 3);
  slots.Add(-3, 5);
  slots.Add(5, 2);
  // Epochs 0 and -3 share slot 0: (3 + 5) / 2 = 4; slot 1 received nothing.
  EXPECT_EQ(slots.Means(0), (std::vector<double>{4, 0, 2}));
}

}  // namespace
}  // namespace varnstead::analysis
