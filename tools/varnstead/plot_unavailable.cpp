// varnstead plot where the tool was built without cairo: the command is
// known, and says what it needs.
#include "commands.hpp"
#include "exit_codes.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

int RunPlot(std::span<const std::string>) {
  throw ToolError(kExitUsage,
                  "plot: this varnstead was built without cairo; install libcairo2-dev and build it again");
}

}  // namespace varnstead_tool
