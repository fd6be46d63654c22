// Log records and compact records written field by field at their byte
// offsets, so that each compact test shows the bytes that matter.
#ifndef VARNSTEAD_TESTS_CONVERSION_COMPACT_FIXTURES_HPP
#define VARNSTEAD_TESTS_CONVERSION_COMPACT_FIXTURES_HPP

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace varnstead::testing {

using LogRecordBytes = std::array<std::uint8_t, 160>;
using CompactBytes = std::array<std::uint8_t, 41>;

struct Sample {
  std::int16_t x = 0, y = 0, z = 0;
};

inline void PutLE(std::uint8_t* out, std::uint32_t value, std::size_t byteCount) {
  for (std::size_t b = 0; b < byteCount; ++b) out[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

inline void PutSampleBytes(std::uint8_t* out, Sample sample) {
  PutLE(out, static_cast<std::uint16_t>(sample.x), 2);
  PutLE(out + 2, static_cast<std::uint16_t>(sample.y), 2);
  PutLE(out + 4, static_cast<std::uint16_t>(sample.z), 2);
}

inline void PutSample(LogRecordBytes& record, std::size_t index, Sample sample) {
  PutSampleBytes(record.data() + 37 + 6 * index, sample);
}

inline std::array<std::uint8_t, 6> SampleBytes(Sample sample) {
  std::array<std::uint8_t, 6> bytes;
  PutSampleBytes(bytes.data(), sample);
  return bytes;
}

// A record with the given time text and all-zero samples. The status fields
// and tail bytes hold distinct values, both unused blocks 0x55, so a compact
// record that misplaces or carries any of them shows it.
inline LogRecordBytes MakeRecord(std::string_view timeText = "00000000010120") {
  LogRecordBytes record{};
  std::memcpy(record.data(), timeText.data(), std::min<std::size_t>(timeText.size(), 14));
  for (std::size_t i = 14; i < 31; ++i) record[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::fill(record.begin() + 31, record.begin() + 37, std::uint8_t{0x55});
  std::fill(record.begin() + 97, record.begin() + 157, std::uint8_t{0x55});
  record[157] = 0xE1;
  record[158] = 0xE2;
  record[159] = 0xE3;
  return record;
}

// What a compact record says, field by field.
struct CompactFields {
  std::uint32_t relativeTime = 0;
  std::uint8_t fraction = 0;
  Sample extremes;
  Sample peakSample;
  std::uint8_t peakIndex = 0;
  std::uint32_t pathMeasure = 0;  // the 24 stored bits
};

// The 41 bytes of the compact record of `record` that holds these fields.
inline CompactBytes CompactOf(const LogRecordBytes& record, const CompactFields& fields) {
  CompactBytes out{};
  PutLE(out.data() + 0, fields.relativeTime, 4);
  out[4] = fields.fraction;
  std::memcpy(out.data() + 5, record.data() + 14, 17);
  PutSampleBytes(out.data() + 22, fields.extremes);
  PutSampleBytes(out.data() + 28, fields.peakSample);
  out[34] = fields.peakIndex;
  PutLE(out.data() + 35, fields.pathMeasure, 3);
  std::memcpy(out.data() + 38, record.data() + 157, 3);
  return out;
}

// A raw log: the given header byte, then the records, then partialBytes more.
inline std::vector<std::uint8_t> LogOf(const std::vector<LogRecordBytes>& records,
                                       std::size_t partialBytes = 0) {
  std::vector<std::uint8_t> log(512, 0x48);
  for (const LogRecordBytes& record : records) log.insert(log.end(), record.begin(), record.end());
  log.insert(log.end(), partialBytes, std::uint8_t{0x50});
  return log;
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_CONVERSION_COMPACT_FIXTURES_HPP
