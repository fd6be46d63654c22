// UTC seconds as people read and write them: ISO-8601 text such as
// 2015-06-01T08:00:00Z.
#ifndef VARNSTEAD_TOOL_UTC_TEXT_HPP
#define VARNSTEAD_TOOL_UTC_TEXT_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnstead_tool {

// "2015-06-01T08:00:00Z"; with hundredths 0..99 "2015-06-01T08:00:00.37Z".
std::string FormatUtc(std::int64_t seconds);
std::string FormatUtc(std::int64_t seconds, int hundredths);

// Accepts "YYYY-MM-DDTHH:MM:SS" with an optional "Z" (a space may stand for
// the "T"), or a date alone for its midnight. Fields must be in range.
std::optional<std::int64_t> ParseUtc(std::string_view text);

// A moment as nanoseconds since 1970 in UTC, exactly as written: UTC seconds
// with up to nine decimals ("1433145601.13"), or ISO-8601 with the time of
// day to the minute or second, a fraction of up to nine digits after "." or
// ",", and "Z" or an offset ("+02:00", "-0530", "+02"); without either it
// is UTC. A date alone is its midnight.
std::optional<std::int64_t> ParseUtcNs(std::string_view text);

// A time base as a person gives it: UTC seconds or ISO-8601 UTC text, within
// the signed 32 bits the engine takes.
std::optional<std::int32_t> ParseTimeBase(std::string_view text);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_UTC_TEXT_HPP
