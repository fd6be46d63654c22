// Whether an output replaces a regular file already at its name: the tool's
// --force says so, and its refusals name that option.
#ifndef VARNSTEAD_TOOL_FORCE_RULE_HPP
#define VARNSTEAD_TOOL_FORCE_RULE_HPP

#include "recording/output_file.hpp"

namespace varnstead_tool {

inline varnstead::recording::ReplaceRule ForceRule(bool force) { return {force, "--force"}; }

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_FORCE_RULE_HPP
