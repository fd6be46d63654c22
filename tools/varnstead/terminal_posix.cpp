// POSIX: whether standard error reaches a person at a terminal.
#include <unistd.h>

#include "console.hpp"

namespace varnstead_tool {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace varnstead_tool
