// Engine::ReadSettings: the settings probe. It opens the settings file,
// reads the record at its front and drops it; no result anywhere depends on
// it.
#include "entry/settings_record.hpp"
#include "varnstead/engine.hpp"

namespace varnstead::entry {
namespace {

constexpr bool FieldsLieBackToBack() {
  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(settings_record::kFieldOffsets); ++i) {
    if (settings_record::kFieldOffsets[i] != next) return false;
    next += settings_record::kFieldWidths[i];
  }
  return next == settings_record::kSize;
}
static_assert(FieldsLieBackToBack());

}  // namespace

std::optional<SettingsRecord> ReadSettingsRecord(const std::string& path,
                                                 const platform::FileOpener& open) {
  std::optional<platform::InputFile> file = open(path);
  if (!file) return std::nullopt;
  // The file opens measured and positioned at its start. How many bytes
  // arrive does not matter: a short file leaves the rest of the record zero.
  SettingsRecord record{};
  file->Read(record);
  return record;
}

}  // namespace varnstead::entry

namespace Varnstead {

void Engine::ReadSettings(std::string path) {
  // Read and dropped; the file is closed before the call returns.
  static_cast<void>(varnstead::entry::ReadSettingsRecord(path, varnstead::platform::InputFile::Open));
}

}  // namespace Varnstead
