/*
 * Turns an ordered JSON value into text.
 */
#include "analysis/common/json_text.hpp"

#include <nlohmann/json.hpp>

namespace varnstead::analysis {

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
  // With the default strict handler, dump would throw on invalid UTF-8; false leaves non-ASCII
  // unescaped.
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace varnstead::analysis
