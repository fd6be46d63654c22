// varnstead: the command-line host of the engine, for people who work with
// recordings. The library is silent by design; this tool says what happened.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arguments.hpp"
#include "console.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "standard_output.hpp"
#include "tool_error.hpp"

#ifndef VARNSTEAD_VERSION
// A build that passes no VARNSTEAD_VERSION still compiles, and --version then prints "varnstead
// unknown".
#define VARNSTEAD_VERSION "unknown"
#endif

namespace {

using namespace varnstead_tool;

// The command names stand in five places that must agree: this text, the tests in Dispatch, its
// unknown-command message, main's message for a missing command and main's test for the closing
// hint. A command added to Dispatch alone runs but is listed nowhere.
constexpr const char* kHelp =
    "usage: varnstead COMMAND [options] ...\n"
    "\n"
    "Works with the raw logs of the motion recording device: converts them into\n"
    "the streams a host application reads, finds when a recording began, and\n"
    "shows what logs and streams hold.\n"
    "\n"
    "Commands:\n"
    "  convert    raw logs or a recording folder into full or compact streams\n"
    "  identify   the recording start of a folder of raw logs\n"
    "  inspect    decode a raw log or a converted stream (table, csv, jsonl)\n"
    "  samples    every sample with its UTC time, in counts or g (CSV)\n"
    "  epochs     epoch summaries: ENMO, MAD, means, still and non-wear (CSV)\n"
    "  calibrate  per-axis offsets and scales from the still periods (JSON)\n"
    "  counts     activity counts per epoch, count-based non-wear, sleep, cut points\n"
    "  sleep      each night's sleep period and sleep, in local time (CSV)\n"
    "  days       activity by local day: time worn, intensity, MX, L5/M10 (CSV, JSON)\n"
    "  summary    activity by recording: valid days' means, IS/IV, RA (CSV, JSON)\n"
    "  plot       a picture of a recording: one row per day (png, svg, pdf)\n"
    "\n"
    "`varnstead COMMAND --help` describes a command; the manual is README.md and\n"
    "docs/ in the source tree (docs/conversion.md for convert, identify and\n"
    "inspect). Options:\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "\n"
    "Examples:\n"
    "  varnstead convert --compact examples/recording -o converted\n"
    "  varnstead identify examples/recording\n"
    "  varnstead inspect examples/sample.log --records 0..2\n"
    "\n";

// Names match exactly, case included. rest is only a view, so the strings behind it must outlive
// the call.
int Dispatch(const std::string& command, std::span<const std::string> rest) {
  if (command == "convert") return RunConvert(rest);
  if (command == "identify") return RunIdentify(rest);
  if (command == "inspect") return RunInspect(rest);
  if (command == "samples") return RunSamples(rest);
  if (command == "epochs") return RunEpochs(rest);
  if (command == "calibrate") return RunCalibrate(rest);
  if (command == "counts") return RunCounts(rest);
  if (command == "sleep") return RunSleep(rest);
  if (command == "days") return RunDays(rest);
  if (command == "summary") return RunSummary(rest);
  if (command == "plot") return RunPlot(rest);
  if (command == "help") {
    if (rest.empty()) {
      std::fputs(kHelp, stdout);
      std::fputs(kExitCodeHelp, stdout);
      return kExitOk;
    }
    // "help plot" turns into "plot --help", so a command's text stays with the command; words
    // after the first are ignored. "help help" passes through "--help" and ends in the general
    // text. The vector is a named local because the nested call views it through a span.
    const std::vector<std::string> help = {"--help"};
    return Dispatch(rest[0], help);
  }
  // The empty rest selects the general text, so words after --help or -h are dropped.
  if (command == "--help" || command == "-h") return Dispatch("help", {});
  if (command == "--version") {
    std::printf("varnstead %s\n", VARNSTEAD_VERSION);
    return kExitOk;
  }
  throw UsageError("unknown command '" + command +
                   "' (convert, identify, inspect, samples, epochs, calibrate, counts, sleep, days, summary or plot)");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  FailWritesToAClosedPipe();
  try {
    if (args.empty()) {
      throw UsageError("a command is needed (convert, identify, inspect, samples, epochs, calibrate, counts, sleep, days, summary or plot)");
    }
    // args is not empty here, so subspan(1) is valid; with a single argument it yields an empty
    // span.
    const int exitCode = Dispatch(args[0], std::span<const std::string>(args).subspan(1));
    // Finished inside the try, so that an error of the types caught below is reported and takes
    // the place of the command's exit code.
    FinishStandardOutput();
    return exitCode;
  } catch (const UsageError& mistake) {
    std::fprintf(stderr, "varnstead: %s\n", Printable(mistake.what()).c_str());
    const bool known = !args.empty() && (args[0] == "convert" || args[0] == "identify" || args[0] == "inspect" ||
                                             args[0] == "samples" || args[0] == "epochs" || args[0] == "calibrate" || args[0] == "counts" ||
                                             args[0] == "sleep" || args[0] == "days" || args[0] == "summary" ||
                                             args[0] == "plot");
    // The space travels with the name: "plot " gives "varnstead plot --help", while an unknown
    // word gives "varnstead --help". The temporary string behind c_str() lives until fprintf has
    // returned.
    std::fprintf(stderr, "Try 'varnstead %s--help' for more information.\n", known ? (args[0] + " ").c_str() : "");
    return kExitUsage;
  } catch (const ToolError& failure) {
    std::fprintf(stderr, "varnstead: %s\n", Printable(failure.what()).c_str());
    return failure.ExitCode();
  } catch (const varnstead::recording::RecordingError& failure) {
    std::fprintf(stderr, "varnstead: %s\n", Printable(failure.what()).c_str());
    return ExitCodeOf(failure.Kind());
  } catch (const std::bad_alloc&) {
    // A fixed text, since building a message as the other handlers do could itself need memory.
    std::fprintf(stderr, "varnstead: not enough memory\n");
    return kExitOsError;
  }
}
