// The floor every conversion is measured against: reading the log once, in
// 1 MiB reads, from the page cache to nowhere. It is checked in every run
// against dd bs=1M reading the same file, so it cannot flatter.
#ifndef VARNSTEAD_BENCH_FLOOR_READ_HPP
#define VARNSTEAD_BENCH_FLOOR_READ_HPP

#include <cstdint>
#include <optional>
#include <string>

namespace varnstead::bench {

// The read size of the floor and of dd: the conversion's own read chunk.
inline constexpr std::size_t kFloorReadSize = 1 << 20;

// Reads the whole file into one page-aligned buffer; the bytes read.
std::uint64_t ReadToNowhere(const std::string& path);

struct DdRead {
  std::uint64_t bytes;
  double seconds;  // as dd reports it
};

// Runs a program to its end; true when it exits with status 0, its
// standard error then in standardError (when not null).
bool RunProgram(const char* const* argv, std::string* standardError);

// Runs dd if=path of=/dev/null bs=1M and takes the bytes and the seconds
// from what it prints; empty when dd fails or prints something else.
std::optional<DdRead> ReadWithDd(const std::string& path);

// Runs dd if=/dev/zero of=path bs=1M count=mebibytes conv=fsync: what
// writing that many bytes to the file system and flushing them costs.
std::optional<DdRead> WriteWithDd(const std::string& path, std::uint64_t mebibytes);

// Runs dd if=/dev/zero of=folder/zerosK bs=1M count=mebibytesEach
// conv=fsync for K from 1 to files, atOnce of them at a time: what writing
// and flushing that many files side by side costs, against one file. The
// bytes written; empty when a dd failed. Its time is the caller's to take,
// with the start of each dd in it.
std::optional<std::uint64_t> WriteFilesWithDd(const std::string& folder, unsigned files,
                                              std::uint64_t mebibytesEach, unsigned atOnce);

}  // namespace varnstead::bench

#endif  // VARNSTEAD_BENCH_FLOOR_READ_HPP
