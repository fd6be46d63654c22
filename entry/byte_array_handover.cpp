/*
 * Runs a conversion whose result is built directly inside the array the host will own, through a
 * storage callback that is given the result's length.
 */
#include "entry/byte_array_handover.hpp"

#include <optional>
#include <span>
#include <utility>

#include "conversion/conversion_driver.hpp"
#include "platform/byte_array.hpp"
#include "platform/input_file.hpp"

namespace varnstead::entry {

SAFEARRAY* ConvertIntoByteArray(std::string dataPath, std::string companionPath,
                                const PrepareArguments& arguments) {
  const conversion::ConversionRequest request{
      std::move(dataPath), std::move(companionPath), arguments.level,
      conversion::CompactParameters{arguments.sampleOffset, arguments.sampleScale,
                                    arguments.timeBase, arguments.pathCeiling,
                                    arguments.pathScale}};
  // Dropped, with its storage, unless the conversion fills it.
  std::optional<platform::NewByteArray> array;
  // The array is moved into the outer variable before its elements are exposed, because the span
  // must stay valid after this callback returns.
  const auto makeStorage = [&array](std::size_t length) -> std::span<std::uint8_t> {
    std::optional<platform::NewByteArray> made = platform::NewByteArray::Create(length);
    if (!made) return std::span<std::uint8_t>();
    array.emplace(std::move(*made));
    return array->Elements();
  };
  // Success alone is not enough: array stays empty unless the callback ran and Create worked.
  if (!conversion::ConvertRawLogInto(request, platform::InputFile::Open, makeStorage) || !array) {
    return nullptr;
  }
  return array->HandOver();
}

}  // namespace varnstead::entry
