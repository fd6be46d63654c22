// UTC seconds as people read and write them: ISO-8601 text such as
// 2015-06-01T08:00:00Z, and the carrying conversion of broken-down UTC fields
// that the device's time texts need.
#ifndef VARNSTEAD_TOOL_UTC_TEXT_HPP
#define VARNSTEAD_TOOL_UTC_TEXT_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnstead_tool {

// Broken-down UTC time with the device's conventions: years since 1900 and a
// zero-based month. Fields may lie outside their usual ranges.
struct UtcFields {
  std::int64_t yearsSince1900 = 70;
  std::int64_t monthFrom0 = 0;
  std::int64_t day = 1;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
};

// Seconds since 1970-01-01T00:00:00Z, every field carried into the next
// larger unit (month 12 is January of the next year, day 0 the last day of
// the month before); -1 for a time before 1970 or after 3000-12-31T23:59:59Z,
// the same answer the engine gives.
std::int64_t CarriedUtcSeconds(const UtcFields& fields);

// "2015-06-01T08:00:00Z"; with hundredths 0..99 "2015-06-01T08:00:00.37Z".
std::string FormatUtc(std::int64_t seconds);
std::string FormatUtc(std::int64_t seconds, int hundredths);

// Accepts "YYYY-MM-DDTHH:MM:SS" with an optional "Z" (a space may stand for
// the "T"), or a date alone for its midnight. Fields must be in range.
std::optional<std::int64_t> ParseUtc(std::string_view text);

// A time base as a person gives it: UTC seconds or ISO-8601 UTC text, within
// the signed 32 bits the engine takes.
std::optional<std::int32_t> ParseTimeBase(std::string_view text);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_UTC_TEXT_HPP
