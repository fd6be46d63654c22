// varnstead: the command-line host of the engine, for people who work with
// recordings. The library is silent by design; this tool says what happened.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "varnstead/engine.hpp"

namespace {

namespace fs = std::filesystem;

// BSD sysexits, as converters in this field use them.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitDataError = 65;
constexpr int kExitNoInput = 66;
constexpr int kExitCannotCreate = 73;

constexpr const char* kUsage =
    "usage: varnstead convert LOG -o OUT\n"
    "\n"
    "Converts the raw log LOG into full records and writes them to OUT.\n"
    "\n"
    "example:\n"
    "  varnstead convert examples/sample.log -o sample.full\n";

// Why the engine gave nothing for a log, in words a person can act on.
std::string DescribeUnusableLog(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "not a regular file";
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return "cannot read its size";
  if (size <= 512 || size >= 2'147'483'647) {
    return "size not usable (" + std::to_string(size) +
           " bytes; a raw log has 513 to 2147483646)";
  }
  return "cannot be read in full";
}

int Convert(const std::string& logPath, const std::string& outPath) {
  const std::vector<std::uint8_t> result =
      Varnstead::Engine::PrepareData(logPath, "", Varnstead::DataLevel::Full, 0, 0, 0, 0, 0);
  if (result.empty()) {
    const std::string why = DescribeUnusableLog(logPath);
    std::fprintf(stderr, "varnstead: %s: %s\n", logPath.c_str(), why.c_str());
    return why == "no such file" || why == "not a regular file" ? kExitNoInput : kExitDataError;
  }
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(result.data()), static_cast<std::streamsize>(result.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "varnstead: %s: cannot write: %s\n", outPath.c_str(), std::strerror(errno));
    return kExitCannotCreate;
  }
  const std::size_t records = (result.size() - 512) / 94;
  std::fprintf(stderr, "varnstead: %s: %zu full records, %zu bytes written to %s\n", logPath.c_str(),
               records, result.size(), outPath.c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args.size() == 4 && args[0] == "convert" && args[2] == "-o") return Convert(args[1], args[3]);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}
