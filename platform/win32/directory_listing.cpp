// Windows folder listing through FindFirstFileW/FindNextFileW, which match
// the pattern the platform's own way (without regard to case, and against
// short names too); the scan filters and sorts what comes back.
#include "platform/directory_listing.hpp"

#include <climits>
#include <cwchar>
#include <memory>
#include <type_traits>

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

std::vector<std::u16string> ListDirectory(const std::u16string& pattern) {
  std::vector<std::u16string> names;
  // Like any path handed to the system, the pattern ends at its first NUL.
  const std::wstring widePattern(pattern.begin(), pattern.end());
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
