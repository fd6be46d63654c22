// The hand-over of a conversion to a host: a new automation byte array that
// the host owns from then on.
#ifndef VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP
#define VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP

#include <string>

#include "entry/prepare_arguments.hpp"
#include "varnstead/safe_array.h"

namespace varnstead::entry {

// Converts the log as Engine::PrepareData with these arguments does, into a
// one-dimensional VT_UI1 array with lower bound 0 whose element i is byte i
// of the result. The array is made at the result's length as soon as the log
// is measured and the records are built straight into it: the result is
// held once, never copied. Null where PrepareData gives an empty result (no
// array is made) and when the array cannot be made (nothing is left behind).
// Running out of memory elsewhere throws, with nothing left behind either.
SAFEARRAY* ConvertIntoByteArray(std::string dataPath, std::string companionPath,
                                const PrepareArguments& arguments);

}  // namespace varnstead::entry

#endif  // VARNSTEAD_ENTRY_BYTE_ARRAY_HANDOVER_HPP
