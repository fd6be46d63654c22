#include "conversion/companion.hpp"

#include <array>
#include <optional>

#include "format/raw_log.hpp"

namespace varnstead::conversion {

using namespace format;

const std::uint8_t* ReadCompanionSample(const std::string& companionPath, RecordBuffer& record,
                                        const platform::FileOpener& open) {
  std::optional<platform::InputFile> file = open(companionPath);
  if (!file) return nullptr;
  const std::optional<LogShape> shape = MeasureRawLog(file->Size());
  if (!shape || shape->wholeRecords == 0) return nullptr;

  // Read aside first: a companion that shrank after measuring must not leave
  // half a record behind to be taken as a sample.
  std::array<std::uint8_t, kHeaderSize> header;
  RecordBuffer firstRecord;
  if (file->Read(header) != header.size() || file->Read(firstRecord) != firstRecord.size()) {
    return nullptr;
  }
  record = firstRecord;
  return record.data() + SampleOffset(0);
}

}  // namespace varnstead::conversion
