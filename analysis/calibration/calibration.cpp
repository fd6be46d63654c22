#include "analysis/calibration/calibration.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/common/analysis_error.hpp"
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

// Just enough JSON to find two members of an object and pass over the rest.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  Calibration ReadCalibration() {
    std::optional<std::array<double, 3>> offset, scale;
    SkipSpace();
    Expect('{');
    SkipSpace();
    if (!Consume('}')) {
      do {
        SkipSpace();
        const std::string name = ReadString();
        SkipSpace();
        Expect(':');
        SkipSpace();
        if (name == "offset" || name == "scale") {
          std::optional<std::array<double, 3>>& member = name == "offset" ? offset : scale;
          if (member) Malformed("\"" + name + "\" given twice");
          member = ReadTriple(name);
        } else {
          SkipValue(0);
        }
        SkipSpace();
      } while (Consume(','));
      Expect('}');
    }
    SkipSpace();
    if (at_ != text_.size()) Malformed("text after the object, at byte " + std::to_string(at_));
    if (!offset) Malformed("no \"offset\"");
    if (!scale) Malformed("no \"scale\"");
    return Calibration{*offset, *scale};
  }

 private:
  bool Consume(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Consume(c)) Malformed(std::string("expected '") + c + "' at byte " + std::to_string(at_));
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  std::string ReadString() {
    Expect('"');
    std::string value;
    while (at_ < text_.size() && text_[at_] != '"') {
      if (static_cast<unsigned char>(text_[at_]) < 0x20) Malformed("control character in a string");
      if (text_[at_] != '\\') {
        value.push_back(text_[at_++]);
        continue;
      }
      ++at_;
      if (at_ == text_.size()) break;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': case '\\': case '/': value.push_back(escape); break;
        case 'b': value.push_back('\b'); break;
        case 'f': value.push_back('\f'); break;
        case 'n': value.push_back('\n'); break;
        case 'r': value.push_back('\r'); break;
        case 't': value.push_back('\t'); break;
        case 'u': AppendUtf8(value, ReadCodePoint()); break;
        default: Malformed("unknown escape \\" + std::string(1, escape) + " at byte " + std::to_string(at_ - 2));
      }
    }
    Expect('"');
    return value;
  }

  // The four hexadecimal digits after \u.
  std::uint32_t ReadHexQuad() {
    if (text_.size() - at_ < 4) Malformed("\\u needs four hexadecimal digits at byte " + std::to_string(at_));
    std::uint32_t unit = 0;
    const auto result = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, unit, 16);
    if (result.ptr != text_.data() + at_ + 4 || text_[at_] == '+' || text_[at_] == '-') {
      Malformed("\\u needs four hexadecimal digits at byte " + std::to_string(at_));
    }
    at_ += 4;
    return unit;
  }

  // A \u escape, with the second half of a surrogate pair when it is one.
  std::uint32_t ReadCodePoint() {
    const std::uint32_t unit = ReadHexQuad();
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit > 0xDBFF || text_.substr(at_, 2) != "\\u") Malformed("a lone surrogate in a \\u escape");
    at_ += 2;
    const std::uint32_t low = ReadHexQuad();
    if (low < 0xDC00 || low > 0xDFFF) Malformed("a lone surrogate in a \\u escape");
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (code < 0x80) {
      put(code);
    } else if (code < 0x800) {
      put(0xC0 | (code >> 6));
      put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      put(0xE0 | (code >> 12));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    } else {
      put(0xF0 | (code >> 18));
      put(0x80 | ((code >> 12) & 0x3F));
      put(0x80 | ((code >> 6) & 0x3F));
      put(0x80 | (code & 0x3F));
    }
  }

  double ReadNumber() {
    // The JSON number grammar, checked before from_chars (which would also
    // take "inf", "nan" and hexadecimal forms).
    const std::size_t start = at_;
    Consume('-');
    const auto digits = [this] {
      const std::size_t before = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > before;
    };
    const std::size_t integer = at_;
    if (!digits()) Malformed("expected a number at byte " + std::to_string(start));
    if (text_[integer] == '0' && at_ - integer > 1) Malformed("a number with a leading zero at byte " + std::to_string(start));
    if (Consume('.') && !digits()) Malformed("malformed number at byte " + std::to_string(start));
    if (Consume('e') || Consume('E')) {
      if (!Consume('+')) Consume('-');
      if (!digits()) Malformed("malformed number at byte " + std::to_string(start));
    }
    double value = 0;
    const auto result = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (result.ec != std::errc{} || !std::isfinite(value)) Malformed("number out of range at byte " + std::to_string(start));
    return value;
  }

  std::array<double, 3> ReadTriple(const std::string& name) {
    if (!Consume('[')) {
      const double all = ReadNumber();
      return {all, all, all};
    }
    const auto notThree = [&name] { Malformed("\"" + name + "\" must hold three numbers (x, y, z)"); };
    std::array<double, 3> values{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      SkipSpace();
      if (axis > 0) {
        if (!Consume(',')) notThree();
        SkipSpace();
      }
      values[axis] = ReadNumber();
    }
    SkipSpace();
    if (!Consume(']')) notThree();
    return values;
  }

  void SkipValue(int depth) {
    if (depth > kDeepestNesting) Malformed("nested too deeply");
    SkipSpace();
    if (at_ == text_.size()) Malformed("the text ends inside a value");
    const char c = text_[at_];
    if (c == '"') {
      ReadString();
    } else if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      SkipSpace();
      if (Consume(close)) return;
      do {
        SkipSpace();
        if (c == '{') {
          ReadString();
          SkipSpace();
          Expect(':');
        }
        SkipValue(depth + 1);
        SkipSpace();
      } while (Consume(','));
      Expect(close);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      ReadNumber();
    } else {
      for (const std::string_view word : {"true", "false", "null"}) {
        if (text_.substr(at_, word.size()) == word) {
          at_ += word.size();
          return;
        }
      }
      Malformed("unexpected character at byte " + std::to_string(at_));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

void CheckCalibration(const Calibration& calibration) {
  static constexpr char kAxes[] = "xyz";
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::string name(1, kAxes[axis]);
    if (!std::isfinite(calibration.offset[axis])) {
      throw AnalysisError(ErrorKind::kBadArgument, "the offset of " + name + " is not a finite number");
    }
    if (!std::isfinite(calibration.scale[axis]) || calibration.scale[axis] == 0.0) {
      throw AnalysisError(ErrorKind::kBadArgument, "the scale of " + name + " must be a finite number other than 0");
    }
    // g moves monotonically with the raw value, so the two extremes of 16
    // bits decide whether every value comes out finite.
    for (const std::int16_t raw : {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()}) {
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
    if (tableOf[axis] == tables) ++tables;
  }
  return tableOf;
}

}  // namespace

CountsToG::CountsToG(const Calibration& calibration) : calibration_(calibration) {
  std::size_t tables = 0;
  const std::array<std::size_t, 3> tableOf = TableOfEachAxis(calibration, tables);
  tables_ = std::make_unique_for_overwrite<double[]>(tables * kRawValues);
  std::array<bool, 3> filled{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    double* table = tables_.get() + tableOf[axis] * kRawValues;
    axes_[axis] = table;
    if (filled[tableOf[axis]]) continue;
    filled[tableOf[axis]] = true;
    for (std::size_t bits = 0; bits < kRawValues; ++bits) {
      table[bits] = calibration.ToG(static_cast<int>(axis), static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
    }
  }
}

void CountsToG::Convert(int axis, std::span<const std::int16_t> raw, std::span<double> out) const noexcept {
  const double* table = axes_[static_cast<std::size_t>(axis)];
  for (std::size_t i = 0; i < raw.size(); ++i) out[i] = table[static_cast<std::uint16_t>(raw[i])];
}

std::string FormatDouble(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string CalibrationJson(const Calibration& calibration, std::string_view extraMembers) {
  const auto triple = [](const std::array<double, 3>& values) {
    std::string text = "[";  // appended to, not inserted before: GCC 12 warns on "[" + string
    text += FormatDouble(values[0]) + ", " + FormatDouble(values[1]) + ", " + FormatDouble(values[2]) + "]";
    return text;
  };
  std::string text = "{\n  \"offset\": " + triple(calibration.offset) + ",\n  \"scale\": " + triple(calibration.scale);
  if (!extraMembers.empty()) {
    text += ",\n  ";
    text += extraMembers;
  }
  text += "\n}\n";
  return text;
}

Calibration ParseCalibrationJson(std::string_view text) {
  const Calibration calibration = JsonReader(text).ReadCalibration();
  try {
    CheckCalibration(calibration);
  } catch (const AnalysisError& error) {
    Malformed(error.what());
  }
  return calibration;
}

Calibration ReadCalibrationFile(const std::string& path) {
  std::optional<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) throw AnalysisError(ErrorKind::kMissingInput, path + ": cannot be opened (missing, not a regular file, or no permission)");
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
    throw AnalysisError(error.Kind(), path + ": " + error.what());
  }
}

}  // namespace varnstead::analysis
