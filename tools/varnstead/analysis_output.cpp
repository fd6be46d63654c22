// zlib writes the .gz member (header, deflate, trailer) itself; the
// compressed bytes then go through the ordinary atomic output.
#include "analysis_output.hpp"

#ifdef VARNSTEAD_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstring>

#include "arguments.hpp"
#include "exit_codes.hpp"
#include "force_rule.hpp"
#include "recording/output_file.hpp"
#include "standard_output.hpp"
#include "tool_error.hpp"

namespace varnstead_tool {

using varnstead::recording::AtomicOutput;
using varnstead::recording::IdentifyInputs;
using varnstead::recording::IdentityOf;
using varnstead::recording::InputThatIs;
using varnstead::recording::OutputSink;

namespace {

// Four megabytes: a few hundred thousand rows per write.
constexpr std::size_t kBufferSize = 4 << 20;
// zlib's fastest level: CSV still shrinks about five times, and the tool
// keeps pace with the disk.
constexpr int kCompressionLevel = 1;
constexpr int kGzipWindowBits = 15 + 16;  // 16: a gzip wrapper, not zlib's own

// The length test has to come first: for a text shorter than the suffix, the unsigned subtraction
// would wrap to a huge start position.
bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

#ifdef VARNSTEAD_HAVE_ZLIB
// Compresses on the way to another sink. Write may pass nothing on yet, because zlib gathers input
// first; Commit forces out the rest and then commits the target. Destroyed without Commit, it
// leaves the target uncommitted.
class GzipSink : public OutputSink {
 public:
  GzipSink(std::unique_ptr<OutputSink> target, std::string name)
      : target_(std::move(target)), name_(std::move(name)), out_(1 << 20) {
    if (deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw ToolError(kExitOsError, name_ + ": cannot start compressing");
    }
  }
  ~GzipSink() override { deflateEnd(&stream_); }

  void Write(std::span<const std::uint8_t> bytes) override { Deflate(bytes, Z_NO_FLUSH); }
  void Commit() override {
    // Finishing must come before the target's commit, since it writes the last compressed bytes
    // and the trailer into that target.
    Deflate({}, Z_FINISH);
    target_->Commit();
  }

 private:
  // Runs deflate until it leaves room in out_, because a full buffer may hide more pending output.
  // When output ends exactly at the buffer's edge, the next round may return Z_BUF_ERROR with
  // nothing written; that is no failure here and the loop simply ends. With Z_FINISH it goes on
  // until Z_STREAM_END.
  void Deflate(std::span<const std::uint8_t> bytes, int flush) {
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    // The narrowing holds because TextOutput passes at most its 4 MiB buffer at a time.
    stream_.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    do {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) throw ToolError(kExitIoError, name_ + ": compression failed");
      target_->Write(std::span<const std::uint8_t>(out_.data(), out_.size() - stream_.avail_out));
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  std::unique_ptr<OutputSink> target_;
  std::string name_;
  // Zeroed because deflateInit2 reads the allocator fields; null ones select zlib's own
  // allocation.
  z_stream stream_{};
  std::vector<std::uint8_t> out_;
};

std::unique_ptr<OutputSink> Compressed(std::unique_ptr<OutputSink> target, const std::string& name) {
  return std::make_unique<GzipSink>(std::move(target), name);
}
#else
std::unique_ptr<OutputSink> Compressed(std::unique_ptr<OutputSink>, const std::string& name) {
  throw ToolError(kExitCannotCreate, name + ": this build of varnstead has no zlib to compress it");
}
#endif

}  // namespace

TextOutput::TextOutput(const std::string& path, bool overwrite, const std::vector<std::string>& inputs)
    : buffer_(kBufferSize) {
  // /dev/stdout is standard output itself, whatever the shell made of it (a
  // file opened for appending is appended to, not written from its start).
  if (path == kStandardOutputName || path == "/dev/stdout") {
    name_ = "standard output";
    sink_ = std::make_unique<StandardOutput>();
    return;
  }
  // Checked before either sink is made, so a path that is an input is refused while still
  // untouched.
  CheckNotAnInput(path, inputs);
  name_ = path;
  if (IsDeviceOrFifo(path)) {
    sink_ = std::make_unique<DeviceOutput>(path);
  } else {
    sink_ = std::make_unique<AtomicOutput>(path, ForceRule(overwrite));
  }
  // Files and devices both come here, so a FIFO named x.gz gets compressed bytes too; standard
  // output returned earlier and stays plain.
  if (EndsWith(path, ".gz")) sink_ = Compressed(std::move(sink_), path);
}

// Does not commit: without a call to Commit, rows still in the buffer are dropped.
TextOutput::~TextOutput() = default;

void CheckNotAnInput(const std::string& path, const std::vector<std::string>& inputs) {
  const auto target = IdentityOf(path);
  if (target && InputThatIs(*target, IdentifyInputs(inputs))) throw UsageError(path + ": is one of the inputs; nothing was written");
}

// Fills the buffer to the brim and splits the text where it must: with 10 bytes free, a text of 25
// puts in 10, drains, then puts in 15.
void TextOutput::Append(std::string_view text) {
  while (!text.empty()) {
    if (used_ == buffer_.size()) Drain();
    const std::size_t take = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), take);
    used_ += take;
    text.remove_prefix(take);
  }
}

void TextOutput::Drain() {
  sink_->Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer_.data()), used_));
  used_ = 0;
}

void TextOutput::Commit() {
  Drain();
  sink_->Commit();
}

}  // namespace varnstead_tool
