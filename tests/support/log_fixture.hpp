// Small raw logs for the analysis tests: records with chosen times and
// samples, written into a temporary folder.
#ifndef VARNSTEAD_TESTS_SUPPORT_LOG_FIXTURE_HPP
#define VARNSTEAD_TESTS_SUPPORT_LOG_FIXTURE_HPP

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/raw_log.hpp"
#include "generator/raw_log_generator.hpp"
#include "support/test_files.hpp"

namespace varnstead::testing {

inline constexpr std::int64_t kFixtureStart = 1'433'145'600;  // 2015-06-01T08:00:00Z

using SampleAt = std::function<std::array<std::int16_t, 3>(std::uint32_t record, std::uint32_t sample)>;

class LogFixture {
 public:
  // A record at seconds + hundredths whose samples come from sampleAt.
  LogFixture& Record(std::int64_t seconds, int hundredths, const SampleAt& sampleAt) {
    std::array<std::uint8_t, format::kRecordSize> record{};
    const std::string time = samples::RecordTimeText(seconds, hundredths);
    std::memcpy(record.data(), time.data(), time.size());
    const auto index = static_cast<std::uint32_t>(records_.size() / format::kRecordSize);
    for (std::uint32_t s = 0; s < format::kSamplesPerRecord; ++s) {
      const auto values = sampleAt(index, s);
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const auto bits = static_cast<std::uint16_t>(values[axis]);
        record[format::SampleOffset(s) + 2 * axis] = static_cast<std::uint8_t>(bits & 0xFF);
        record[format::SampleOffset(s) + 2 * axis + 1] = static_cast<std::uint8_t>(bits >> 8);
      }
    }
    records_.insert(records_.end(), record.begin(), record.end());
    return *this;
  }

  // count records a tenth of a second apart from seconds + hundredths.
  LogFixture& Records(std::int64_t seconds, int hundredths, int count, const SampleAt& sampleAt) {
    for (int i = 0; i < count; ++i) {
      const std::int64_t at = seconds * 100 + hundredths + 10 * i;
      Record(at / 100, static_cast<int>(at % 100), sampleAt);
    }
    return *this;
  }

  // Overwrites the start of record `index`'s time text (hhmmssffddmmyy) with
  // `text`: a damaged record.
  LogFixture& DamageTime(std::size_t index, const std::string& text, std::size_t at = 0) {
    const std::size_t from = index * format::kRecordSize + at;
    if (at + text.size() > format::kRecordSize || from + text.size() > records_.size()) {
      throw std::out_of_range("DamageTime: no such record");
    }
    std::memcpy(records_.data() + from, text.data(), text.size());
    return *this;
  }

  std::string Write(const TempDir& dir, const std::string& name) const {
    Bytes bytes(format::kHeaderSize, 0);
    const auto header = samples::MakeLogHeader(kFixtureStart);
    std::memcpy(bytes.data(), header.data(), header.size());
    bytes.insert(bytes.end(), records_.begin(), records_.end());
    const std::string path = dir.File(name);
    WriteFile(path, bytes);
    return path;
  }

 private:
  Bytes records_;
};

// The same vector in every sample.
inline SampleAt Constant(std::int16_t x, std::int16_t y, std::int16_t z) {
  return [=](std::uint32_t, std::uint32_t) { return std::array<std::int16_t, 3>{x, y, z}; };
}

}  // namespace varnstead::testing

#endif  // VARNSTEAD_TESTS_SUPPORT_LOG_FIXTURE_HPP
