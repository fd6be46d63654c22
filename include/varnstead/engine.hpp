// The C++ interface of varnstead.engine: conversion of raw logs from a motion
// recording device into full or compact records, and the recording start.
//
// The library is silent: an empty result is its only sign of failure. Running
// out of memory is reported as std::bad_alloc, with every file closed.
#ifndef VARNSTEAD_ENGINE_HPP
#define VARNSTEAD_ENGINE_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "varnstead/export.h"

namespace Varnstead {

// The kind of output record a conversion emits. Any other value is accepted
// and makes the conversion emit the header (and marker) alone.
enum class DataLevel : std::int32_t {
  Full = 1,     // 94-byte records: the log record less its two unused blocks
  Compact = 2,  // 41-byte records: relative time and a sample summary
};

// Groups the library's exported operations; never instantiated.
class VARNSTEAD_API Engine {
 public:
  Engine() = delete;

  // Converts the raw log at dataPath. The result is the log's 512-byte
  // header, one output record per whole log record, and the byte 0x31 when
  // the log ends in a partial record; it is empty when the log is missing,
  // is not a regular file, cannot be read in full or has a size outside
  // 513..2,147,483,646 bytes. companionPath names the log that follows this
  // one (may be empty); only a compact conversion's last record uses it.
  // The numeric arguments matter only at level Compact.
  static std::vector<std::uint8_t> PrepareData(std::string dataPath,
                                               std::string companionPath,
                                               DataLevel level,
                                               double sampleOffset,
                                               double sampleScale,
                                               std::int32_t timeBase,
                                               std::int32_t pathCeiling,
                                               double pathScale);

  // The recording start: the earliest start time, in signed 32-bit UTC
  // seconds, among the headers of the logs whose names begin with "r" in
  // the folder that searchPattern names (a folder path, a separator and
  // "*"), read in name order until the earliest so far is plausible (after
  // 2014-01-01T00:00:00Z and before now). 2147483647 when no log gives one.
  static std::int32_t DetermineIdentifier(std::string searchPattern);

  // Opens the settings file at path, reads the 28-byte record at its front
  // and drops it. Nothing else depends on it; a missing file is no error.
  static void ReadSettings(std::string path);
};

}  // namespace Varnstead

#endif  // VARNSTEAD_ENGINE_HPP
