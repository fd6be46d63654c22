// Every JSON text the analysis and its tools write, made by one library
// (Debian's nlohmann-json) and so always JSON: escapes as the standard
// has them, non-finite numbers as null, texts that are not UTF-8 with their
// stray bytes replaced by U+FFFD.
#ifndef VARNSTEAD_ANALYSIS_COMMON_JSON_TEXT_HPP
#define VARNSTEAD_ANALYSIS_COMMON_JSON_TEXT_HPP

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace varnstead::analysis {

// indent -1: on one line.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace varnstead::analysis

#endif  // VARNSTEAD_ANALYSIS_COMMON_JSON_TEXT_HPP
