// Sequential reading of a raw log through a large buffer, so that taking the
// next record costs a copy rather than a system call. The reader never asks
// the file for more than the bytes the conversion will use, so a partial
// record after the last whole one is never read.
#ifndef VARNSTEAD_CONVERSION_LOG_READER_HPP
#define VARNSTEAD_CONVERSION_LOG_READER_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "format/raw_log.hpp"
#include "platform/input_file.hpp"

namespace varnstead::conversion {

class LogReader {
 public:
  // Reads bytesToRead bytes from firstByte on: the whole log, or one range
  // of its records while other readers take other ranges of the same file.
  LogReader(platform::InputFile& file, std::uint64_t firstByte, std::uint64_t bytesToRead);
  LogReader(platform::InputFile& file, std::uint64_t bytesToRead) : LogReader(file, 0, bytesToRead) {}

  // Fills destination with the next bytes of the log. False when the file
  // gave out before them: it shrank or the device failed after measuring.
  bool ReadExactly(std::span<std::uint8_t> destination) noexcept;

  // Whether the next record lies whole in the read buffer, so that taking it
  // moves no bytes that an earlier record's pointer still designates.
  bool HoldsWholeRecord() const noexcept { return end_ - begin_ >= format::kRecordSize; }

  // The whole records that lie in the read buffer from the next one on,
  // back to back with the record taken last from there; SkipRecords takes
  // them without moving a byte.
  std::size_t WholeRecordsHeld() const noexcept { return (end_ - begin_) / format::kRecordSize; }
  void SkipRecords(std::size_t count) noexcept { begin_ += format::kRecordSize * count; }

  // The next log record, where it lies whole in the read buffer; a record
  // that two reads share is gathered into staging. Null when the file gave
  // out before it. The bytes stay valid until the read buffer is refilled,
  // which only a call made while HoldsWholeRecord() is false does.
  const std::uint8_t* NextRecord(std::span<std::uint8_t, format::kRecordSize> staging) noexcept {
    if (HoldsWholeRecord()) {
      const std::uint8_t* record = buffer_.get() + begin_;
      begin_ += format::kRecordSize;
      return record;
    }
    return ReadExactly(staging) ? staging.data() : nullptr;
  }

 private:
  bool Refill() noexcept;

  // The read buffer starts on a page boundary: the system copies out of its
  // page-aligned file cache into a buffer a few bytes off one markedly more
  // slowly (a plain 1 MiB allocation lies 16 bytes past one).
  static constexpr std::align_val_t kBufferAlignment{4096};
  struct AlignedDelete {
    void operator()(std::uint8_t* bytes) const noexcept {
      ::operator delete[](bytes, kBufferAlignment);
    }
  };

  platform::InputFile& file_;
  std::uint64_t nextByte_;     // where the next read of the file begins
  std::uint64_t unrequested_;  // bytes not yet asked of the file
  std::unique_ptr<std::uint8_t[], AlignedDelete> buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace varnstead::conversion

#endif  // VARNSTEAD_CONVERSION_LOG_READER_HPP
