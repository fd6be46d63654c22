// Windows folder listing through FindFirstFileW/FindNextFileW, which match
// the pattern the platform's own way (without regard to case, and against
// short names too); the scan filters and sorts what comes back.
#include "platform/directory_listing.hpp"

#include <climits>
#include <cwchar>
#include <memory>
#include <type_traits>

#include "platform/name_pattern.hpp"
#include "platform/win32/windows_api.hpp"

namespace varnstead::platform {
namespace {

struct ListingCloser {
  void operator()(HANDLE listing) const noexcept { ::FindClose(listing); }
};
// Ends the listing on every way out, running out of memory included.
using OpenListing = std::unique_ptr<std::remove_pointer_t<HANDLE>, ListingCloser>;

bool IsAscii(const std::string& text) {
  for (const char byte : text) {
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  }
  return true;
}

std::u16string EntryName(const WIN32_FIND_DATAW& entry) {
  const std::size_t length = ::wcsnlen(entry.cFileName, MAX_PATH);
  return std::u16string(entry.cFileName, entry.cFileName + length);
}

}  // namespace

std::u16string WidenSearchPattern(const std::string& searchPattern) {
  // ASCII is the same in every ANSI code page: one code unit per byte.
  if (IsAscii(searchPattern)) return std::u16string(searchPattern.begin(), searchPattern.end());
  if (searchPattern.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int narrowLength = static_cast<int>(searchPattern.size());
  const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, searchPattern.data(), narrowLength, nullptr, 0);
  if (wideLength <= 0) return {};  // a pattern that lists nothing
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, searchPattern.data(), narrowLength, wide.data(), wideLength);
  return std::u16string(wide.begin(), wide.end());
}

std::string NarrowPath(const std::u16string& path) {
  const std::wstring wide(path.begin(), path.end());
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int wideLength = static_cast<int>(wide.size());
  const int narrowLength = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (narrowLength <= 0) return {};
  std::string narrow(static_cast<std::size_t>(narrowLength), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, narrow.data(), narrowLength, nullptr, nullptr);
  return narrow;
}

std::u16string FolderPrefix(const std::u16string& folder) {
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder;
  return folder + u'\\';
}

std::vector<std::u16string> ListDirectory(const std::u16string& pattern) {
  std::vector<std::u16string> names;
  // Like any path handed to the system, the pattern ends at its first NUL.
  // No folder name holds a "*", so the runs after the last separator are the
  // name pattern's.
  const std::size_t nameStart = pattern.find_last_of(u"\\/") + 1;  // 0 without a separator
  const std::u16string namePattern = WithStarRunsAsOne(std::u16string_view(pattern).substr(nameStart));
  std::wstring widePattern(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(nameStart));
  widePattern.append(namePattern.begin(), namePattern.end());
  WIN32_FIND_DATAW entry{};
  const HANDLE first = ::FindFirstFileW(widePattern.c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) return names;  // nothing begun, nothing to end
  const OpenListing listing(first);
  // A failing FindNextFileW ends the listing like its end does.
  do {
    names.push_back(EntryName(entry));
  } while (::FindNextFileW(listing.get(), &entry) != 0);
  return names;
}

}  // namespace varnstead::platform
