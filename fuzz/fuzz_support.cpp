#include "fuzz_support.hpp"

#include <filesystem>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace varnstead::fuzz {

ScratchFile::ScratchFile() : descriptor_(::memfd_create("varnstead-fuzz", MFD_CLOEXEC)) {
  Check(descriptor_ >= 0, "memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

ScratchFile::~ScratchFile() { ::close(descriptor_); }

void ScratchFile::Replace(std::span<const std::uint8_t> bytes) {
  Check(::ftruncate(descriptor_, 0) == 0, "ftruncate");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t got = ::pwrite(descriptor_, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
    Check(got > 0, "pwrite");
    written += static_cast<std::size_t>(got);
  }
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnstead-fuzz-XXXXXX").string();
  Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Clear() {
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace varnstead::fuzz
