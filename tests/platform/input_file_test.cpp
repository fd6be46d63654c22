/*
 * Exercises InputFile on small temporary files, sparse files and paths that must not open. Read
 * and Seek share a position that moves along the file, while ReadAt is given its own offset.
 * Descriptor counts taken around opens and moves show that each open file is closed exactly when
 * its owner lets go of it.
 */
#include "platform/input_file.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_files.hpp"

namespace varnstead::platform {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(InputFile, MeasuresThenReadsFromTheStart) {
  TempDir dir;
  WriteFile(dir.File("f"), {1, 2, 3, 4, 5});
  std::optional<InputFile> file = InputFile::Open(dir.File("f"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 5);
  std::uint8_t buffer[8] = {};
  // The buffer is larger than the file, so the count returned is what was left, and the next read
  // gives 0 at the end.
  EXPECT_EQ(file->Read(buffer), 5u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[4], 5);
  EXPECT_EQ(file->Read(buffer), 0u);
}

TEST(InputFile, SeeksBackAndForthButNotBeforeTheStart) {
  TempDir dir;
  WriteFile(dir.File("f"), {1, 2, 3, 4, 5});
  std::optional<InputFile> file = InputFile::Open(dir.File("f"));
  ASSERT_TRUE(file);
  std::uint8_t byte = 0;
  ASSERT_TRUE(file->Seek(4));
  EXPECT_EQ(file->Read(std::span(&byte, 1)), 1u);
  EXPECT_EQ(byte, 5);
  ASSERT_TRUE(file->Seek(1));
  EXPECT_EQ(file->Read(std::span(&byte, 1)), 1u);
  EXPECT_EQ(byte, 2);
  // A refused seek leaves the position alone: reading the byte at offset 1 moved it to 2, so the
  // next read gives 3.
  EXPECT_FALSE(file->Seek(-1));
  EXPECT_EQ(file->Read(std::span(&byte, 1)), 1u);
  EXPECT_EQ(byte, 3);
}

TEST(InputFile, ReadsAtAnyOffsetInAnyOrder) {
  TempDir dir;
  WriteFile(dir.File("f"), {1, 2, 3, 4, 5});
  std::optional<InputFile> file = InputFile::Open(dir.File("f"));
  ASSERT_TRUE(file);
  const struct {
    // Asking for 3 bytes at offset 3 of 5 gives only the last two. Offsets at the end, past it or
    // below zero give none.
    std::int64_t offset;
    std::size_t want;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{4, 1, {5}}, {0, 2, {1, 2}}, {3, 3, {4, 5}}, {5, 1, {}}, {9, 1, {}}, {-1, 1, {}}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> buffer(c.want);
    // ReadAt fills the buffer at its full size first; the resize then cuts it to the count
    // returned, so a short read compares equal to the shorter list.
    buffer.resize(file->ReadAt(c.offset, buffer));
    EXPECT_EQ(buffer, c.bytes) << c.offset;
  }
}

TEST(InputFile, ReadsAtOffsetsBeyondFourGibibytes) {
  TempDir dir;
  WriteFile(dir.File("big"), {});
  testing::ResizeSparse(dir.File("big"), std::uintmax_t{5} << 30);
  std::optional<InputFile> file = InputFile::Open(dir.File("big"));
  ASSERT_TRUE(file);
  std::uint8_t bytes[2] = {0xA5, 0xA5};
  // Two bytes are wanted at the last offset, but only one is left. The 0xA5 fill shows that the
  // zero was really read.
  EXPECT_EQ(file->ReadAt((std::int64_t{5} << 30) - 1, bytes), 1u);
  EXPECT_EQ(bytes[0], 0);
}

TEST(InputFile, SizeOfSparseFileIsSixtyFourBits) {
  TempDir dir;
  WriteFile(dir.File("big"), {});
  testing::ResizeSparse(dir.File("big"), std::uintmax_t{5} << 30);
  std::optional<InputFile> file = InputFile::Open(dir.File("big"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), std::int64_t{5} << 30);
}

TEST(InputFile, OnlyRegularFilesOpenAndNothingBlocks) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  std::vector<std::string> paths = testing::UnopenablePlatformPaths(dir);
  paths.insert(paths.end(), {dir.File("missing"), dir.File("folder"), std::string{},
                             std::string(5000, 'a')});
  for (const std::string& path : paths) {
    EXPECT_FALSE(InputFile::Open(path)) << path;
  }
}

TEST(InputFile, ClosesOnDestructionAndHandsOverOnMove) {
  TempDir dir;
  WriteFile(dir.File("f"), {7});
  const int before = testing::OpenDescriptorCount();
  {
    std::optional<InputFile> file = InputFile::Open(dir.File("f"));
    ASSERT_TRUE(file);
    InputFile moved = std::move(*file);
    // The reset destroys the moved-from object, which must not close the descriptor that moved now
    // owns.
    file.reset();
    EXPECT_EQ(testing::OpenDescriptorCount(), before + 1);
    std::uint8_t byte = 0;
    EXPECT_EQ(moved.Read(std::span(&byte, 1)), 1u);
    EXPECT_EQ(byte, 7);
    // Assigning over an open file closes the one it held.
    std::optional<InputFile> other = InputFile::Open(dir.File("f"));
    ASSERT_TRUE(other);
    EXPECT_EQ(testing::OpenDescriptorCount(), before + 2);
    // Two files are open before this and one after: the target's old descriptor is closed and the
    // other's is taken over.
    moved = std::move(*other);
    EXPECT_EQ(testing::OpenDescriptorCount(), before + 1);
    EXPECT_EQ(moved.Read(std::span(&byte, 1)), 1u);
  }
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace varnstead::platform
