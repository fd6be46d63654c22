// Recordings named in a list rather than on the command line, where a
// study's tens of thousands of paths would pass the system's limit on
// arguments: --inputs FILE holds one path a line, "-" reads them from
// standard input.
#ifndef VARNSTEAD_TOOL_INPUT_LIST_HPP
#define VARNSTEAD_TOOL_INPUT_LIST_HPP

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.hpp"

namespace varnstead_tool {

// The option and its help line, for the commands that take several recordings.
#define VARNSTEAD_INPUT_LIST_OPTION {"inputs", '\0', true}
#define VARNSTEAD_INPUT_LIST_HELP                                                  \
  "      --inputs FILE      the recordings one path a line, after those named on\n" \
  "                         the command line (\"-\": standard input); blank lines\n" \
  "                         are passed over, a line's closing carriage return\n"   \
  "                         is no part of its path\n"

// The paths of one list: each line a path, blank lines passed over. Throws
// UsageError for a line that holds a NUL byte (no path can).
std::vector<std::string> ReadInputList(std::FILE* list, const std::string& name);

// Appends the paths of --inputs, when given, to the positional arguments.
// ToolError 66 when the list cannot be opened, 74 when it cannot be read.
void TakeInputList(ParsedArguments& parsed);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_INPUT_LIST_HPP
