/*
 * Builds synthetic motion logs: a text header with the start time, then fixed-size records at ten
 * per second, the last one optionally cut short. A record depends only on the shape and its index,
 * so repeated runs agree. The log is either assembled in memory or streamed to a file in batches;
 * both ways share the header and record builders and give the same bytes.
 */
#include "raw_log_generator.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "format/utc_time.hpp"

namespace varnstead::samples {
namespace {

constexpr std::size_t kSamples = format::log_record::kSamples;
constexpr std::size_t kSampleCount = format::kSamplesPerRecord;
constexpr int kRecordsPerSecond = 10;

// Keeps the last two decimal digits, zero-padded: 7 becomes "07" and 124 becomes "24". The value
// must not be negative, or the characters fall below '0'.
void PutTwoDigits(std::string& text, std::int64_t value) {
  text.push_back(static_cast<char>('0' + value / 10 % 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

struct CivilTime {
  std::int64_t year, month, day, hour, minute, second;
};

CivilTime ToCivil(std::int64_t utcSeconds) {
  using namespace std::chrono;
  // Rounding down keeps the second of the day in 0..86399 before 1970 too: -1 gives day -1 and
  // second 86399, which is 1969-12-31 23:59:59.
  const auto days = static_cast<int>(format::FloorDiv(utcSeconds, format::kSecondsPerDay));
  const year_month_day date{sys_days{std::chrono::days{days}}};
  const std::int64_t secondOfDay = utcSeconds - std::int64_t{days} * format::kSecondsPerDay;
  return {int{date.year()}, unsigned{date.month()}, unsigned{date.day()},
          secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60};
}

// A small deterministic mixer: the same noise on every platform.
std::uint32_t Mix(std::uint32_t value) {
  // Each step can be undone, so different inputs never give the same output; 0 stays 0.
  value ^= value >> 16;
  value *= 0x7feb352dU;
  value ^= value >> 15;
  value *= 0x846ca68bU;
  value ^= value >> 16;
  return value;
}

// A slow triangle wave of the given period and amplitude, plus noise.
std::int16_t AxisValue(std::uint32_t seed, std::uint32_t sample, std::uint32_t axis) {
  const std::uint32_t period = 400 + 130 * axis;
  const auto phase = static_cast<std::int32_t>((sample + 97 * axis) % period);
  const std::int32_t half = static_cast<std::int32_t>(period / 2);
  // Runs from -half/2 up and back: on axis 0, with half 200, phase 0 gives -100 and phase 200
  // gives 100, which scale by 3000 / 200 to -1500 and 1500. Axis 2 peaks at 3000 + 100 + 4096 =
  // 7196, so the cast to 16 bits loses nothing.
  const std::int32_t triangle = (phase < half ? phase : static_cast<std::int32_t>(period) - phase) - half / 2;
  const std::int32_t amplitude = 3000 + 1500 * static_cast<std::int32_t>(axis);
  const std::int32_t noise = static_cast<std::int32_t>(Mix(seed * 0x9e3779b9U + sample * 3 + axis) % 201) - 100;
  const std::int32_t gravity = axis == 2 ? 4096 : 0;
  return static_cast<std::int16_t>(triangle * amplitude / half + noise + gravity);
}

void PutInt16LE(std::uint8_t* out, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  out[0] = static_cast<std::uint8_t>(bits & 0xFF);
  out[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace

// The order is hhmmss, hundredths, then ddmmyy: 2024-03-05 14:07:09 with 30 hundredths gives
// 14070930050324.
std::string RecordTimeText(std::int64_t utcSeconds, int hundredths) {
  const CivilTime civil = ToCivil(utcSeconds);
  std::string text;
  PutTwoDigits(text, civil.hour);
  PutTwoDigits(text, civil.minute);
  PutTwoDigits(text, civil.second);
  PutTwoDigits(text, hundredths);
  PutTwoDigits(text, civil.day);
  PutTwoDigits(text, civil.month);
  PutTwoDigits(text, civil.year % 100);
  return text;
}

std::array<std::uint8_t, kLogHeaderSize> MakeLogHeader(std::int64_t startTime) {
  const CivilTime civil = ToCivil(startTime);
  // The start-time field: four characters, yymmdd, "T", hhmmss and fourteen more.
  std::string field = "UNIT";
  PutTwoDigits(field, civil.year % 100);
  PutTwoDigits(field, civil.month);
  PutTwoDigits(field, civil.day);
  field += 'T';
  PutTwoDigits(field, civil.hour);
  PutTwoDigits(field, civil.minute);
  PutTwoDigits(field, civil.second);
  // The pieces add up to 4 + 6 + 1 + 6 + 14 = 31 characters, the one length ParseHeaderStartTime
  // accepts.
  field += "Z-SITE-0001-AA";
  const std::string text = "VRN motion log 2.1\\" + field + ",rate=100Hz,axes=3,range=16g\r\n";
  std::array<std::uint8_t, kLogHeaderSize> header{};
  // The bytes after the text stay zero, which ends it for readers that stop at the first NUL.
  std::memcpy(header.data(), text.data(), text.size());
  return header;
}

void MakeLogRecord(const SampleLogShape& shape, std::uint32_t index,
                   std::span<std::uint8_t, kLogRecordSize> record) {
  std::uint8_t* out = record.data();
  // Record 37 is stamped 3 seconds and 70 hundredths after startTime.
  const std::int64_t seconds = shape.startTime + index / kRecordsPerSecond;
  const std::string time = RecordTimeText(seconds, static_cast<int>(index % kRecordsPerSecond) * 10);
  std::memcpy(out, time.data(), time.size());
  // Status fields the engine carries without reading them.
  for (std::size_t i = format::log_record::kTimeTextSize; i < kSamples; ++i) {
    out[i] = static_cast<std::uint8_t>(Mix(shape.seed + index * 41 + static_cast<std::uint32_t>(i)));
  }
  for (std::uint32_t s = 0; s < kSampleCount; ++s) {
    for (std::uint32_t axis = 0; axis < format::kAxes; ++axis) {
      // Sample numbers run on across records so the waves do not restart: sample 4 of record 3 is
      // number 34.
      PutInt16LE(out + format::SampleOffset(s) + 2 * axis, AxisValue(shape.seed, index * 10 + s, axis));
    }
  }
  for (std::size_t i = format::SampleOffset(kSampleCount); i < kLogRecordSize; ++i) {
    out[i] = static_cast<std::uint8_t>(Mix(shape.seed ^ (index * 160 + static_cast<std::uint32_t>(i))));
  }
}

std::vector<std::uint8_t> MakeSampleLog(const SampleLogShape& shape) {
  std::vector<std::uint8_t> log(kLogHeaderSize + std::size_t{shape.wholeRecords} * kLogRecordSize +
                                shape.partialBytes);
  const auto header = MakeLogHeader(shape.startTime);
  std::memcpy(log.data(), header.data(), header.size());
  std::array<std::uint8_t, kLogRecordSize> record{};
  // One pass beyond the whole records makes the cut one; with partialBytes 0 it copies nothing.
  // partialBytes must not exceed kLogRecordSize, the size of the buffer it is copied from.
  for (std::uint32_t i = 0; i <= shape.wholeRecords; ++i) {
    MakeLogRecord(shape, i, record);
    const std::size_t at = kLogHeaderSize + std::size_t{i} * kLogRecordSize;
    const std::size_t take = i < shape.wholeRecords ? kLogRecordSize : shape.partialBytes;
    std::memcpy(log.data() + at, record.data(), take);
  }
  return log;
}

bool WriteSampleLog(const std::string& path, const SampleLogShape& shape) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return false;
  const auto header = MakeLogHeader(shape.startTime);
  bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  constexpr std::uint32_t kBatch = 4096;
  std::vector<std::uint8_t> batch(std::size_t{kBatch} * kLogRecordSize);
  for (std::uint32_t first = 0; ok && first <= shape.wholeRecords; first += kBatch) {
    std::size_t bytes = 0;
    for (std::uint32_t i = first; i < first + kBatch && i <= shape.wholeRecords; ++i) {
      MakeLogRecord(shape, i, std::span<std::uint8_t, kLogRecordSize>(batch.data() + bytes, kLogRecordSize));
      bytes += i < shape.wholeRecords ? kLogRecordSize : shape.partialBytes;
    }
    // A batch may be empty: with 4096 whole records and partialBytes 0, the second one writes 0
    // bytes and still succeeds.
    ok = std::fwrite(batch.data(), 1, bytes, file.get()) == bytes;
  }
  return ok;
}

}  // namespace varnstead::samples
