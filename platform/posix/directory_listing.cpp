// POSIX folder listing. File names are bytes here, so each byte becomes one
// code unit and back again, the same identity the wide-path open uses.
#include "platform/directory_listing.hpp"

#include <dirent.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/name_pattern.hpp"
#include "platform/posix/byte_names.hpp"

namespace varnstead::platform {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};
using OpenDirectory = std::unique_ptr<DIR, DirectoryCloser>;

// "*" matches any run of characters (a leading dot included), "?" any single
// one; every other character matches itself. Greedy with one step back to
// the last "*", which is enough for these two wildcards.
bool MatchesNamePattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t nameAtStar = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      nameAtStar = n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++nameAtStar;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::u16string WidenSearchPattern(const std::string& searchPattern) { return WidenBytewise(searchPattern); }

std::string NarrowPath(const std::u16string& path) {
  // A code unit no byte spells never comes from a POSIX listing.
  std::string narrow;
  for (const char16_t unit : path) narrow.push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
  return narrow;
}

std::u16string FolderPrefix(const std::u16string& folder) {
  return folder.empty() || folder.back() == u'/' ? folder : folder + u'/';
}

std::vector<std::u16string> ListDirectory(const std::u16string& pattern) {
  std::vector<std::u16string> names;
  // Like any path handed to the system, the pattern ends at its first NUL.
  const std::optional<std::string> narrow =
      NarrowBytewise(std::u16string_view(pattern).substr(0, pattern.find(u'\0')));
  if (!narrow) return names;
  const std::size_t separator = narrow->rfind('/');
  // A pattern without a folder lists the working folder; "/r*" lists the root.
  const std::string folder = separator == std::string::npos ? std::string(".")
                             : separator == 0              ? std::string("/")
                                                           : narrow->substr(0, separator);
  const std::string namePattern =
      WithStarRunsAsOne(std::string_view(*narrow).substr(separator == std::string::npos ? 0 : separator + 1));

  // opendir asks for a directory without blocking, so a FIFO or device in
  // the folder's place is refused rather than waited on.
  const OpenDirectory directory(::opendir(folder.c_str()));
  if (!directory) return names;
  // A read error ends the listing like its end does.
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view name(entry->d_name);
    if (MatchesNamePattern(name, namePattern)) names.push_back(WidenBytewise(name));
  }
  return names;
}

}  // namespace varnstead::platform
