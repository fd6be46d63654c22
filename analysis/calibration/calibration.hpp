// From raw counts to g: g = (raw - offset) / scale on each axis, first the
// subtraction, then the division, in double precision, as the engine
// normalises samples. One offset and scale for all three axes are the
// numbers a host gives SetParameters; a calibration file has one per axis.
//
// The calibration file is JSON, as `varnstead calibrate` writes it:
//   {"offset": [x, y, z], "scale": [x, y, z], ...}
// with offsets and scales in counts; other members are kept by nobody.
#ifndef VARNSTEAD_ANALYSIS_CALIBRATION_CALIBRATION_HPP
#define VARNSTEAD_ANALYSIS_CALIBRATION_CALIBRATION_HPP

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace varnstead::analysis {

struct Calibration {
  std::array<double, 3> offset{0.0, 0.0, 0.0};
  std::array<double, 3> scale{1.0, 1.0, 1.0};

  // The engine's single offset and scale on every axis.
  static Calibration Uniform(double offset, double scale) {
    return Calibration{{offset, offset, offset}, {scale, scale, scale}};
  }
  // Counts unchanged (offset 0, scale 1).
  static Calibration Counts() { return Calibration{}; }

  double ToG(int axis, std::int16_t raw) const {
    return (static_cast<double>(raw) - offset[axis]) / scale[axis];
  }
  bool operator==(const Calibration&) const = default;
};

// Throws AnalysisError kBadArgument unless every offset and scale is finite
// and every scale is non-zero.
void CheckCalibration(const Calibration& calibration);

// The calibrated value of every raw value of each axis, worked out once
// (a table of 65,536 doubles per axis, one for axes of the same offset and
// scale, as the engine's one offset and scale give), so that converting a
// sample costs three loads. Each entry is exactly Calibration::ToG of its
// raw value.
class CountsToG {
 public:
  explicit CountsToG(const Calibration& calibration);

  double operator()(int axis, std::int16_t raw) const noexcept {
    return axes_[static_cast<std::size_t>(axis)][static_cast<std::uint16_t>(raw)];
  }
  // out[i] = value of raw[i] on the axis; out must be at least as long.
  void Convert(int axis, std::span<const std::int16_t> raw, std::span<double> out) const noexcept;
  const Calibration& Source() const noexcept { return calibration_; }
  // The axis's value of every raw value, indexed by its 16 bits.
  const double* Table(int axis) const noexcept { return axes_[static_cast<std::size_t>(axis)]; }

 private:
  static constexpr std::size_t kRawValues = 65'536;
  Calibration calibration_;
  std::unique_ptr<double[]> tables_;  // indexed by the raw value's 16 bits
  std::array<const double*, 3> axes_{};  // each axis's table within tables_
};

// The calibration file's text: "offset" and "scale", then the members of
// extraMembers (an object: the report of an autocalibration) in order.
std::string CalibrationJson(const Calibration& calibration, const nlohmann::ordered_json& extraMembers);
std::string CalibrationJson(const Calibration& calibration);

// Reads "offset" and "scale" (arrays of three numbers, or one number for all
// axes) from a JSON object, parsed strictly; other members are passed over.
// Throws AnalysisError kUnusableData naming what is wrong.
Calibration ParseCalibrationJson(std::string_view text);

// Reads a calibration file through the platform's input file. Throws
// kMissingInput, kReadFailed or kUnusableData.
Calibration ReadCalibrationFile(const std::string& path);

// Shortest text that reads back as the same double.
std::string FormatDouble(double value);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_CALIBRATION_CALIBRATION_HPP
