// The recording start scan on a real folder built from the input: entries
// with arbitrary names and headers, some of them folders or FIFOs, and an
// arbitrary clock. Checks the result against a reference scan made here from
// what the folder holds, and that no descriptor stays open.
//
// Input layout (zero past the end): the clock (int64), then entries until the
// input ends (16 at most), each a kind byte (bits 0-1: file, file, folder, FIFO), a name
// length byte (names of 1..64 bytes; "/" and NUL become "_"), the name, a
// 16-bit header length (0..639) and the header bytes.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "discovery/recording_start_scan.hpp"
#include "format/header_start_time.hpp"
#include "format/raw_log.hpp"
#include "format/recording_start.hpp"
#include "fuzz_support.hpp"
#include "platform/directory_listing.hpp"
#include "platform/input_file.hpp"

namespace {

using varnstead::fuzz::ByteCursor;
using varnstead::fuzz::Check;
using varnstead::fuzz::ScratchFolder;

using varnstead::format::kNoRecordingStart;
using varnstead::format::kPlausibleStartsAfter;
constexpr int kMostEntries = 16;

// A name given twice keeps its first entry: writing to a FIFO made earlier
// would wait for a reader.
void MakeEntry(const std::string& path, unsigned kind, std::span<const std::uint8_t> header) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return;
  if (kind == 2) {
    ::mkdir(path.c_str(), 0700);
  } else if (kind == 3) {
    ::mkfifo(path.c_str(), 0600);
  } else {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    Check(fd >= 0, "creating an entry");
    Check(::write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()), "writing a header");
    ::close(fd);
  }
}

void BuildFolder(ByteCursor& cursor, const std::string& folder) {
  for (int entries = 0; entries < kMostEntries && !cursor.Rest().empty(); ++entries) {
    const auto kind = static_cast<unsigned>(cursor.Take(1)) & 3;
    const std::size_t nameLength = cursor.Take(1) % 64 + 1;
    std::string name;
    for (const std::uint8_t byte : cursor.TakeBytes(nameLength)) {
      name.push_back(byte == '/' || byte == 0 ? '_' : static_cast<char>(byte));
    }
    const std::span<const std::uint8_t> header = cursor.TakeBytes(cursor.Take(2) % 640);
    if (name == "." || name == "..") continue;
    MakeEntry(folder + "/" + name, kind, header);
  }
}

// What the folder holds, read without the library: the names beginning with
// "r" in byte order, each with its header text when it is a regular file.
std::int32_t ReferenceScan(const std::string& folder, std::int64_t now) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  Check(listing != nullptr, "opendir");
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == 'r') names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return static_cast<unsigned char>(x) <
                                                                    static_cast<unsigned char>(y); });
  });
  std::int32_t minimum = kNoRecordingStart;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "opening a log");
    std::string header(varnstead::format::kHeaderSize, '\0');
    const ssize_t got = ::read(fd, header.data(), header.size());
    ::close(fd);
    header.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    header.resize(std::min(header.size(), header.find('\0')));
    const auto start = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(varnstead::format::ParseHeaderStartTime(header)));
    if (start > 0) minimum = std::min(minimum, start);
    if (minimum != kNoRecordingStart && minimum > kPlausibleStartsAfter && std::int64_t{minimum} < now) break;
  }
  return minimum;
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchFolder folder;
  folder.Clear();
  ByteCursor cursor(std::span(data, size));
  const auto now = static_cast<std::int64_t>(cursor.Take(8));
  BuildFolder(cursor, folder.Path());
  const std::u16string pattern = varnstead::platform::WidenSearchPattern(folder.Path() + "/*");
  const int descriptors = OpenDescriptors();
  const std::int32_t start = varnstead::discovery::ScanRecordingStart(
      pattern, now, varnstead::platform::ListDirectory, varnstead::platform::InputFile::OpenWide);
  Check(OpenDescriptors() == descriptors, "no descriptor stays open");
  Check(start == ReferenceScan(folder.Path(), now), "agrees with the reference scan");
  return 0;
}
