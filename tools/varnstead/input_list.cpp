/*
 * Gathers the paths of an --inputs list and appends them to the positional arguments. The list is
 * read in blocks and cut at each newline, and one routine cleans, checks and stores every line. A
 * named file is closed on all ways out, exceptions included, while standard input is left open.
 */
#include "input_list.hpp"

#include <cerrno>
#include <cstring>
#include <memory>

#include "exit_codes.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void TakeLine(std::string& line, std::size_t number, const std::string& name, std::vector<std::string>& paths) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find('\0') != std::string::npos) {
    throw UsageError("--inputs " + name + ": line " + std::to_string(number) + " holds a NUL byte, which no path can");
  }
  if (!line.empty()) paths.push_back(std::move(line));
  // A moved-from string holds unspecified text, so it is emptied before the next line is gathered
  // in it.
  line.clear();
}

}  // namespace

std::vector<std::string> ReadInputList(std::FILE* list, const std::string& name) {
  std::vector<std::string> paths;
  std::string line;
  std::size_t number = 1;
  char chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, list)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != '\n') {
        line += chunk[i];
        continue;
      }
      TakeLine(line, number++, name, paths);
    }
  }
  if (std::ferror(list)) throw ToolError(kExitIoError, "--inputs " + name + ": cannot be read: " + std::strerror(errno));
  // The last line may lack its newline. After a closing newline the line is empty here and adds no
  // path.
  TakeLine(line, number, name, paths);
  return paths;
}

void TakeInputList(ParsedArguments& parsed) {
  const auto name = parsed.Value("inputs");
  if (!name) return;
  if (name->empty()) throw UsageError("--inputs needs a file name, or - for standard input");
  if (*name == "-") {
    parsed.AppendPositionals(ReadInputList(stdin, "(standard input)"));
    return;
  }
  const std::unique_ptr<std::FILE, FileCloser> list(std::fopen(name->c_str(), "rb"));
  if (!list) throw ToolError(kExitNoInput, "--inputs " + *name + ": cannot be opened: " + std::strerror(errno));
  parsed.AppendPositionals(ReadInputList(list.get(), *name));
}

}  // namespace varnstead_tool
