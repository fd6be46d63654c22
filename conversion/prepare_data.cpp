// Engine::PrepareData: the exported conversion, on the platform's own files.
#include "conversion/conversion_driver.hpp"
#include "varnstead/engine.hpp"

namespace Varnstead {

std::vector<std::uint8_t> Engine::PrepareData(std::string dataPath, std::string companionPath,
                                              DataLevel level, double sampleOffset,
                                              double sampleScale, std::int32_t timeBase,
                                              std::int32_t pathCeiling, double pathScale) {
  using namespace varnstead;
  // The values are matched by position: sampleOffset and sampleScale are both doubles, so swapping
  // them would still compile and silently change the conversion.
  const conversion::ConversionRequest request{
      std::move(dataPath), std::move(companionPath), level,
      conversion::CompactParameters{sampleOffset, sampleScale, timeBase, pathCeiling, pathScale}};
  // No progress callback is passed, and a log that cannot be used or read in full yields an empty
  // vector.
  return conversion::ConvertRawLog(request, platform::InputFile::Open);
}

}  // namespace Varnstead
