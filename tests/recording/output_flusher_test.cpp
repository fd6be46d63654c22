// Outputs written in pieces from several threads and committed on the
// flushing threads: each takes its name with its whole bytes, a commit that
// fails says so through its future and leaves nothing, and what still waits
// when the flusher ends is committed first.
#include "recording/output_flusher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "recording/recording_error.hpp"
#include "support/test_files.hpp"

namespace varnstead::recording {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

Bytes Pattern(std::size_t size, int seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) % 251);
  return bytes;
}

// The bytes in pieces of 1000, the last piece first, each from a thread of
// its own.
std::unique_ptr<AtomicOutput> WrittenInPieces(const std::string& path, const Bytes& bytes) {
  auto output = std::make_unique<AtomicOutput>(path, ReplaceRule{});
  std::vector<std::thread> writers;
  for (std::size_t at = bytes.size() / 1000 * 1000 + 1000; at >= 1000; at -= 1000) {
    const std::size_t first = at - 1000;
    if (first >= bytes.size()) continue;
    writers.emplace_back([&output, &bytes, first] {
      output->WriteAt(first, std::span(bytes).subspan(first, std::min<std::size_t>(1000, bytes.size() - first)));
    });
  }
  for (std::thread& writer : writers) writer.join();
  return output;
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFlusher, EachOutputTakesItsNameWithItsWholeBytes) {
  TempDir dir;
  std::vector<Bytes> contents;
  std::vector<std::future<void>> committed;
  OutputFlusher flusher(3, 2);  // fewer places than outputs: handing over waits
  for (int i = 0; i < 12; ++i) {
    contents.push_back(Pattern(500 + 2345 * static_cast<std::size_t>(i), i));
    committed.push_back(flusher.Commit(WrittenInPieces(dir.File("out" + std::to_string(i)), contents.back())));
  }
  for (int i = 0; i < 12; ++i) {
    committed[i].get();
    EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(i))), contents[i]) << i;
  }
}

// Without overwrite, a file that took the name meanwhile is kept.
TEST(OutputFlusher, ACommitThatFailsSaysSoAndLeavesNothing) {
  TempDir dir;
  OutputFlusher flusher(2, 2);
  std::unique_ptr<AtomicOutput> output = WrittenInPieces(dir.File("taken"), Pattern(4000, 1));
  WriteFile(dir.File("taken"), Bytes{'k', 'e', 'p', 't'});
  std::future<void> committed = flusher.Commit(std::move(output));
  try {
    committed.get();
    FAIL() << "committed over a file that appeared meanwhile";
  } catch (const RecordingError& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kExists);
    EXPECT_NE(std::string(error.what()).find("exists"), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadFile(dir.File("taken")), (Bytes{'k', 'e', 'p', 't'}));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken"});
}

TEST(OutputFlusher, WhatStillWaitsWhenItEndsIsCommittedFirst) {
  TempDir dir;
  {
    OutputFlusher flusher(1, 8);
    for (int i = 0; i < 6; ++i) {
      (void)flusher.Commit(WrittenInPieces(dir.File("out" + std::to_string(i)), Pattern(3000, i)));
    }
  }
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"out0", "out1", "out2", "out3", "out4", "out5"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(i))), Pattern(3000, i));
}

}  // namespace
}  // namespace varnstead::recording
