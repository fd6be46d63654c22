/*
 * Reads, checks, applies and writes the per-axis offset and scale that turn raw counts into g.
 * Text from a file goes through a strict JSON parse, then the same check of values that callers
 * can run on a calibration of their own, and refusals of the content reach the caller as unusable
 * data. For bulk conversion a calibration is expanded once into lookup tables, so that each sample
 * then costs one array read. Writing puts offset and scale first and lets a caller append members,
 * which reading back ignores.
 */
#include "analysis/calibration/calibration.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/common/analysis_error.hpp"
#include "analysis/common/json_text.hpp"
#include "platform/input_file.hpp"

namespace varnstead::analysis {
namespace {

// Calibration files are a few hundred bytes, with the autocalibration report
// a few megabytes at most.
constexpr std::int64_t kLargestCalibrationFile = 64 << 20;
constexpr int kDeepestNesting = 64;

[[noreturn]] void Malformed(const std::string& why) {
  throw AnalysisError(ErrorKind::kUnusableData, "calibration: " + why);
}

// The offsets or scales of a member: three numbers, or one for every axis.
std::array<double, 3> Triple(const nlohmann::json& value, const std::string& name) {
  const auto number = [&name](const nlohmann::json& item) {
    if (!item.is_number()) Malformed("\"" + name + "\" must hold numbers");
    const double parsed = item.get<double>();
    if (!std::isfinite(parsed)) Malformed("\"" + name + "\" holds a number out of range");
    return parsed;
  };
  // A single number stands for all three axes: "scale": 256 gives 256, 256, 256. Any other value
  // that is not an array, such as a string, null or an object, is refused inside number.
  if (!value.is_array()) {
    const double all = number(value);
    return {all, all, all};
  }
  if (value.size() != 3) Malformed("\"" + name + "\" must hold three numbers (x, y, z)");
  return {number(value[0]), number(value[1]), number(value[2])};
}

// Strict JSON (RFC 8259, UTF-8 checked), nested at most kDeepestNesting
// deep; "offset" and "scale" each given once.
nlohmann::json ParseStrictly(std::string_view text) {
  // Lives across the callbacks of one parse. Without it the parser would quietly keep the last of
  // two equal names.
  std::set<std::string> named;
  const nlohmann::json::parser_callback_t check = [&named](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
    if (depth > kDeepestNesting) Malformed("nested too deeply");
    // Depth 1 is a member of the outermost object. The names may occur again deeper down, as in a
    // nested calibration, without counting as duplicates.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const std::string& name = parsed.get_ref<const std::string&>();
      if ((name == "offset" || name == "scale") && !named.insert(name).second) Malformed("\"" + name + "\" given twice");
    }
    // True keeps the value; false would make the parser drop it from the result.
    return true;
  };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), check);
  } catch (const nlohmann::json::exception& error) {
    // "[json.exception.parse_error.101] parse error at line 1, column 5: ...",
    // or a number too large for a double (out_of_range.406).
    std::string why = error.what();
    if (const std::size_t after = why.find("] "); after != std::string::npos) why.erase(0, after + 2);
    Malformed("not JSON: " + why);
  }
}

}  // namespace

void CheckCalibration(const Calibration& calibration) {
  static constexpr char kAxes[] = "xyz";
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::string name(1, kAxes[axis]);
    if (!std::isfinite(calibration.offset[axis])) {
      throw AnalysisError(ErrorKind::kBadArgument, "the offset of " + name + " is not a finite number");
    }
    // A negative scale passes, for an axis that counts the other way round.
    if (!std::isfinite(calibration.scale[axis]) || calibration.scale[axis] == 0.0) {
      throw AnalysisError(ErrorKind::kBadArgument, "the scale of " + name + " must be a finite number other than 0");
    }
    // g moves monotonically with the raw value, so the two extremes of 16
    // bits decide whether every value comes out finite.
    for (const std::int16_t raw : {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}) {
      // Finite inputs are not enough: with offset 0 and scale 1e-305, the count -32768 comes to
      // about -3.3e309, beyond the range of a double.
      if (!std::isfinite(calibration.ToG(static_cast<int>(axis), raw))) {
        throw AnalysisError(ErrorKind::kBadArgument, "the offset and scale of " + name + " turn the count " +
                                                         std::to_string(raw) + " into a g value that is not finite");
      }
    }
  }
}

namespace {

// The axes whose offset and scale an earlier axis has too take its table.
std::array<std::size_t, 3> TableOfEachAxis(const Calibration& calibration, std::size_t& tables) {
  // Tables are numbered in order of first use. If x and z agree and y differs, the result is 0, 1,
  // 0 and tables ends at 2.
  std::array<std::size_t, 3> tableOf{};
  tables = 0;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    tableOf[axis] = tables;
    for (std::size_t earlier = 0; earlier < axis; ++earlier) {
      if (calibration.offset[earlier] == calibration.offset[axis] && calibration.scale[earlier] == calibration.scale[axis]) {
        tableOf[axis] = tableOf[earlier];
        break;
      }
    }
    // Earlier axes hold numbers below tables, so equality here means that no match was found and
    // the axis needs a new table.
    if (tableOf[axis] == tables) ++tables;
  }
  return tableOf;
}

}  // namespace

CountsToG::CountsToG(const Calibration& calibration) : calibration_(calibration) {
  std::size_t tables = 0;
  const std::array<std::size_t, 3> tableOf = TableOfEachAxis(calibration, tables);
  // The memory starts uninitialised; the loop below fills every table, since each number belongs
  // to at least one axis.
  tables_ = std::make_unique_for_overwrite<double[]>(tables * kRawValues);
  std::array<bool, 3> filled{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double* table = tables_.get() + tableOf[axis] * kRawValues;
    // Set before the skip below, so an axis that shares a table still gets its pointer.
    axes_[axis] = table;
    if (filled[tableOf[axis]]) continue;
    filled[tableOf[axis]] = true;
    for (std::size_t bits = 0; bits < kRawValues; ++bits) {
      // The index is the count's bit pattern read as unsigned: entry 65535 holds the g value of
      // -1, entry 32768 that of -32768.
      table[bits] = calibration.ToG(static_cast<int>(axis), static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
    }
  }
}

// The axis must be 0 to 2 and out at least as long as raw; neither is checked here. The cast to
// unsigned matches the order in which the constructor filled the table.
void CountsToG::Convert(int axis, std::span<const std::int16_t> raw, std::span<double> out) const noexcept {
  const double* table = axes_[static_cast<std::size_t>(axis)];
  for (std::size_t i = 0; i < raw.size(); ++i) out[i] = table[static_cast<std::uint16_t>(raw[i])];
}

// Gives the shortest text that reads back as the same double, whatever the locale: 0.1 stays
// "0.1". Such text takes at most 24 characters, and as to_chars adds no terminator, its end
// pointer sets the length.
std::string FormatDouble(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Extra members follow in their own order, and one named like an existing member replaces its
// value. Extras that are not an object are ignored.
std::string CalibrationJson(const Calibration& calibration, const nlohmann::ordered_json& extraMembers) {
  nlohmann::ordered_json file = {{"offset", calibration.offset}, {"scale", calibration.scale}};
  if (extraMembers.is_object()) {
    for (const auto& [name, value] : extraMembers.items()) file[name] = value;
  }
  return JsonText(file, 2) + "\n";
}

std::string CalibrationJson(const Calibration& calibration) {
  return CalibrationJson(calibration, nlohmann::ordered_json::object());
}

Calibration ParseCalibrationJson(std::string_view text) {
  const nlohmann::json file = ParseStrictly(text);
  if (!file.is_object()) Malformed("not a JSON object");
  // Must come before the lookup, because indexing a const JSON object by a missing name is
  // undefined.
  if (!file.contains("offset")) Malformed("no \"offset\"");
  const std::array<double, 3> offset = Triple(file["offset"], "offset");
  if (!file.contains("scale")) Malformed("no \"scale\"");
  const Calibration calibration{offset, Triple(file["scale"], "scale")};
  try {
    CheckCalibration(calibration);
  } catch (const AnalysisError& error) {
    // Turns the check's bad-argument error into unusable data, since the numbers came from the
    // text and not from the caller.
    Malformed(error.what());
  }
  return calibration;
}

Calibration ReadCalibrationFile(const std::string& path) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) throw AnalysisError(ErrorKind::kMissingInput, path + ": cannot be opened (missing, not a regular file, or no permission)");
  // Tested before the buffer is allocated, so the file's size cannot demand unbounded memory.
  if (file->Size() > kLargestCalibrationFile) {
    throw AnalysisError(ErrorKind::kUnusableData, path + ": too large for a calibration file");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->Size()));
  if (file->Read(bytes) != bytes.size()) {
    throw AnalysisError(ErrorKind::kReadFailed, path + ": cannot be read in full");
  }
  try {
    return ParseCalibrationJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const AnalysisError& error) {
    // Keeps the kind of the error, so callers can still tell the cases apart, and puts the path in
    // front of the message.
    throw AnalysisError(error.Kind(), path + ": " + error.what());
  }
}

}  // namespace varnstead::analysis
