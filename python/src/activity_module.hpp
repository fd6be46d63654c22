// The activity outcomes' part of varnstead._engine.
#ifndef VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP
#define VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP

#include <pybind11/pybind11.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/calibration/autocalibration.hpp"
#include "analysis/reading/recording_account.hpp"

// Adds the functions behind varnstead.days, summary and the cohort tables.
void BindActivity(pybind11::module_& module);

namespace varnstead_python {

// The account as Python's info and rows give it: the account's columns
// under their names, valued as in the tables, and its details (passed_over
// as (name, why) pairs, set_aside by reason, longest_gap_hours, logs_read).
pybind11::dict AccountDict(const varnstead::analysis::RecordingAccount& account);

// A calibration the caller gave, from "file" (or its dict) or "device" (one
// offset and scale); ValueError for one that is not finite.
varnstead::analysis::CalibrationUsed GivenCalibrationUsed(const std::optional<std::array<double, 3>>& offset,
                                                          const std::optional<std::array<double, 3>>& scale,
                                                          const std::string& source);

// The account of the calibration Python chose, as it hands it over:
// (source, error before, error after, why the fit was not used), the source
// "device", "file", "data", "none" or "counts".
using PythonCalibration = std::tuple<std::string, double, double, std::string>;
varnstead::analysis::CalibrationAccount CalibrationAccountOf(const PythonCalibration& chosen);

// The folder's entries passed over that may have been logs, as Python
// hands them over: (name, why), texts as the file system's names are, which
// may hold bytes that are no UTF-8.
using PythonPassedOver = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;
std::vector<varnstead::analysis::PassedOverLog> PassedOverOf(const PythonPassedOver& logs);

}  // namespace varnstead_python

#endif  // VARNSTEAD_PYTHON_ACTIVITY_MODULE_HPP
