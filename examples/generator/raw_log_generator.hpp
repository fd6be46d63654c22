// Makes raw logs with plausible content: a header whose text carries the
// start time, records whose times advance by a tenth of a second (ten
// samples at 100 Hz), and samples that wander like a worn sensor with noise.
// Deterministic for a given seed on every platform (integer arithmetic only),
// so tests, benchmarks and the bundled sample agree byte for byte.
#ifndef VARNSTEAD_EXAMPLES_RAW_LOG_GENERATOR_HPP
#define VARNSTEAD_EXAMPLES_RAW_LOG_GENERATOR_HPP

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/raw_log.hpp"

namespace varnstead::samples {

inline constexpr std::size_t kLogHeaderSize = format::kHeaderSize;
inline constexpr std::size_t kLogRecordSize = format::kRecordSize;

struct SampleLogShape {
  std::int64_t startTime = 1'400'000'000;  // UTC seconds, in the header and record 0
  std::uint32_t wholeRecords = 8;
  std::uint32_t partialBytes = 0;  // bytes of an unfinished record at the end
  std::uint32_t seed = 1;
};

// "hhmmssffddmmyy" for a UTC time and hundredths of a second.
std::string RecordTimeText(std::int64_t utcSeconds, int hundredths);

// The header: text with the start-time field between its first backslash and
// first comma, then zero bytes.
std::array<std::uint8_t, kLogHeaderSize> MakeLogHeader(std::int64_t startTime);

void MakeLogRecord(const SampleLogShape& shape, std::uint32_t index,
                   std::span<std::uint8_t, kLogRecordSize> record);

// The whole log in memory (for small logs).
std::vector<std::uint8_t> MakeSampleLog(const SampleLogShape& shape);

// Streams the log to a file (for large logs); false when writing fails.
bool WriteSampleLog(const std::string& path, const SampleLogShape& shape);

}  // namespace varnstead::samples

#endif  // VARNSTEAD_EXAMPLES_RAW_LOG_GENERATOR_HPP
