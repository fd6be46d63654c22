#include "conversion/log_reader.hpp"

#include <algorithm>
#include <cstring>

namespace varnstead::conversion {
namespace {

// Large enough that system calls vanish from the per-record cost, small
// enough to stay in the cache beside the result being written.
constexpr std::size_t kReadChunk = 1 << 20;

}  // namespace

LogReader::LogReader(platform::InputFile& file, std::uint64_t firstByte, std::uint64_t bytesToRead)
    : file_(file),
      nextByte_(firstByte),
      unrequested_(bytesToRead),
      capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(bytesToRead, kReadChunk))) {
  buffer_.reset(static_cast<std::uint8_t*>(::operator new[](capacity_, kBufferAlignment)));
}

bool LogReader::Refill() noexcept {
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(unrequested_, capacity_));
  if (want == 0) return false;
  const std::size_t got =
      file_.ReadAt(static_cast<std::int64_t>(nextByte_), std::span(buffer_.get(), want));
  nextByte_ += want;
  unrequested_ -= want;
  begin_ = 0;
  end_ = got;
  if (got < want) unrequested_ = 0;  // the file ended early; nothing more will come
  return got > 0;
}

bool LogReader::ReadExactly(std::span<std::uint8_t> destination) noexcept {
  std::size_t filled = 0;
  while (filled < destination.size()) {
    if (begin_ == end_ && !Refill()) return false;
    const std::size_t take = std::min(destination.size() - filled, end_ - begin_);
    std::memcpy(destination.data() + filled, buffer_.get() + begin_, take);
    begin_ += take;
    filled += take;
  }
  return true;
}

}  // namespace varnstead::conversion
