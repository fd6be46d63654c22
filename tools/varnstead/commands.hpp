// The tool's commands. Each takes the words after its name and returns the
// exit code; usage mistakes arrive as UsageError, other failures as
// ToolError, and main turns both into one line on standard error.
#ifndef VARNSTEAD_TOOL_COMMANDS_HPP
#define VARNSTEAD_TOOL_COMMANDS_HPP

#include <span>
#include <string>

namespace varnstead_tool {

// The end of the help of convert, identify and inspect: where their manual is.
inline constexpr const char* kConversionManualHelp =
    "The manual, in the source tree: docs/conversion.md (the streams, the engine\n"
    "and its hosts, the Windows DLL).\n\n";

int RunConvert(std::span<const std::string> args);
int RunIdentify(std::span<const std::string> args);
int RunInspect(std::span<const std::string> args);
// The analysis commands: samples with their own times, epoch summaries and
// calibration from the data.
int RunSamples(std::span<const std::string> args);
int RunEpochs(std::span<const std::string> args);
int RunCalibrate(std::span<const std::string> args);
// Activity counts per epoch, with the count-based methods.
int RunCounts(std::span<const std::string> args);
// Each night's sleep period and sleep, in local time.
int RunSleep(std::span<const std::string> args);
// The activity outcomes of recordings: one row per local day, or one per
// recording.
int RunDays(std::span<const std::string> args);
int RunSummary(std::span<const std::string> args);
// A picture of a recording's days.
int RunPlot(std::span<const std::string> args);

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_COMMANDS_HPP
