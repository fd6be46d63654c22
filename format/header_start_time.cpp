/*
 * Turns the text at the front of a log header into UTC seconds. The text is cut at its first NUL,
 * the field is found by its delimiters and checked for length and year, and only then do its digit
 * pairs go through the UTC conversion. Each refusal carries its own verdict, with the field
 * whenever one was found.
 */
#include "format/header_start_time.hpp"

#include <algorithm>

#include "format/record_time.hpp"
#include "format/two_digit_number.hpp"
#include "format/utc_time.hpp"

namespace varnstead::format {
namespace {

// The two-digit number starting at position. Non-digits are not refused: they
// take part with their codes.
int TwoDigitNumber(std::string_view field, std::size_t position) {
  // The digits "14" give 10 * 49 + 52 - 528 = 14.
  return DigitPairValue(static_cast<std::uint8_t>(field[position]),
                        static_cast<std::uint8_t>(field[position + 1]));
}

BrokenDownUtc StartTimeFields(std::string_view field) {
  using namespace start_time_field;
  return {
      .yearsSince1900 = TwoDigitNumber(field, kYear) + kYearsFrom1900To2000,
      .monthFromZero = TwoDigitNumber(field, kMonth) - 1,
      .dayOfMonth = TwoDigitNumber(field, kDay),
      .hour = TwoDigitNumber(field, kHour),
      .minute = TwoDigitNumber(field, kMinute),
      .second = TwoDigitNumber(field, kSecond),
  };
}

HeaderStartTime Refused(StartTimeVerdict verdict, std::optional<std::string> field) {
  return {verdict, std::move(field), 0};
}

}  // namespace

std::string HeaderText(std::span<const std::uint8_t> headerBytes) {
  const auto textEnd = std::find(headerBytes.begin(), headerBytes.end(), std::uint8_t{0});
  return std::string(headerBytes.begin(), textEnd);
}

HeaderStartTime ReadHeaderStartTime(std::string_view headerText) {
  const std::size_t backslash = headerText.find('\\');
  const std::size_t comma = headerText.find(',');
  // Only the first comma counts: one ahead of the backslash refuses the text even if another
  // follows.
  if (backslash == std::string_view::npos || comma == std::string_view::npos || comma < backslash) {
    return Refused(StartTimeVerdict::kNoField, std::nullopt);
  }
  const std::string_view field = headerText.substr(backslash + 1, comma - backslash - 1);
  // This must precede every indexed read: the positions reach up to 16, which a shorter field
  // might not have.
  if (field.size() != kStartTimeFieldLength) {
    return Refused(StartTimeVerdict::kWrongFieldLength, std::string(field));
  }
  if (field[start_time_field::kYear] == '1' && field[start_time_field::kYear + 1] == '3') {
    return Refused(StartTimeVerdict::kYear2013, std::string(field));
  }
  // A represented time is never negative, so -1 can only mean failure.
  const std::int64_t seconds = UtcToSeconds(StartTimeFields(field));
  return {seconds == -1 ? StartTimeVerdict::kUnrepresentable : StartTimeVerdict::kTime, std::string(field),
          seconds};
}

std::int64_t ParseHeaderStartTime(std::string headerText) { return ReadHeaderStartTime(headerText).seconds; }

}  // namespace varnstead::format
