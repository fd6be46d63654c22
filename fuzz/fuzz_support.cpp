/*
 * Makes scratch storage that code can open by path. The memory file is reached through this
 * process's descriptor table, so its path works only while the descriptor is open. The folder gets
 * a unique name and is deleted recursively on destruction.
 */
#include "fuzz_support.hpp"

#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace varnstead::fuzz {

ScratchFile::ScratchFile() : descriptor_(::memfd_create("varnstead-fuzz", MFD_CLOEXEC)) {
  Check(descriptor_ >= 0, "memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

ScratchFile::~ScratchFile() { ::close(descriptor_); }

void ScratchFile::Replace(std::span<const std::uint8_t> bytes) {
  // Emptied first, or a shorter input would keep the tail of a longer one.
  Check(::ftruncate(descriptor_, 0) == 0, "ftruncate");
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may be partial: if 4 of 10 bytes go in, the next pass writes 6 at offset 4.
    const ssize_t got = ::pwrite(descriptor_, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
    Check(got > 0, "pwrite");
    written += static_cast<std::size_t>(got);
  }
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnstead-fuzz-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ is taken afterwards.
  Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Entries are files, FIFOs and empty folders: one unlink each.
void ScratchFolder::Clear() {
  DIR* listing = ::opendir(path_.c_str());
  Check(listing != nullptr, "opendir");
  const int folder = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Plain unlinkat fails on a folder; the second call then removes it if empty.
    if (::unlinkat(folder, entry->d_name, 0) != 0) ::unlinkat(folder, entry->d_name, AT_REMOVEDIR);
  }
  ::closedir(listing);
}

}  // namespace varnstead::fuzz
