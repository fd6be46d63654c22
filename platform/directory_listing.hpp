// The entries of a folder that a search pattern matches, as the recording
// start scan lists the folder that holds a recording's logs.
//
// A pattern is a folder path, the platform's separator and a name pattern in
// which "*" stands for any run of characters and "?" for any one. Paths and
// names are 16-bit code units. Every matching entry is listed, files and
// folders alike, "." and ".." included, in no particular order.
#ifndef VARNSTEAD_PLATFORM_DIRECTORY_LISTING_HPP
#define VARNSTEAD_PLATFORM_DIRECTORY_LISTING_HPP

#include <functional>
#include <string>
#include <vector>

namespace varnstead::platform {

// The wide pattern for a search pattern as the host passes it, in narrow
// characters. Bytes 0x00..0x7F keep their values everywhere. The others are
// read as the platform reads narrow names: on POSIX, whose names are bytes,
// each becomes the code unit of its value; on Windows the ANSI code page
// decides, so that a folder whose name holds such a character is found.
std::u16string WidenSearchPattern(const std::string& searchPattern);

// The inverse, for showing a listed name or path to a person: on POSIX byte
// for byte, on Windows through the ANSI code page.
std::string NarrowPath(const std::u16string& path);

// What a listed name is joined to for its path in folder: the folder and the
// platform's separator ("/" on POSIX, a backslash on Windows), unless folder
// already ends in one; empty for an empty folder, the working folder.
std::u16string FolderPrefix(const std::u16string& folder);

// The names (without the folder) of the entries that pattern matches; empty
// when the folder does not exist or cannot be read. Nothing stays open once
// it returns.
std::vector<std::u16string> ListDirectory(const std::u16string& pattern);

// How the scan lists a folder. The library passes ListDirectory; tests pass
// a listing of their own.
using DirectoryLister = std::function<std::vector<std::u16string>(const std::u16string& pattern)>;

}  // namespace varnstead::platform

#endif  // VARNSTEAD_PLATFORM_DIRECTORY_LISTING_HPP
