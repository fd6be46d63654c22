// Which recording this is, for a person: the name of its folder and what the
// header text says of the unit that recorded it. The engine gives the header
// no meaning beyond its start time, so the unit's words are shown as the
// device wrote them, never interpreted.
#ifndef VARNSTEAD_RECORDING_RECORDING_IDENTITY_HPP
#define VARNSTEAD_RECORDING_RECORDING_IDENTITY_HPP

#include <string>
#include <vector>

namespace varnstead::recording {

// The header text around its start-time field, on the field's line: before
// it the device's name for itself ("VRN motion log 2.1"), after it the
// settings it recorded with ("rate=100Hz,axes=3,range=16g"), each without
// surrounding blanks. Both empty when the text has no start-time field.
struct UnitDescription {
  std::string unit;
  std::string settings;
  bool operator==(const UnitDescription&) const = default;
};

UnitDescription DescribeUnit(const std::string& headerText);

// The name of a recording as given, a folder or a log: the last part of its
// absolute path with "." and ".." worked out lexically (".", "./", "dir/.."
// name the folder they are; symbolic links are left as they are named), "/"
// for the root. What a person calls the recording: the tables' recording
// column, the picture's title, the name its outputs' folder takes.
std::string RecordingName(const std::string& logOrFolder);

struct RecordingIdentity {
  std::string name;      // the folder's name; for a log, the name of the folder it lies in
  UnitDescription unit;  // from the first of the logs whose header has a start-time field
};

// logs: the recording's logs, in order, as LogsOfInput(logOrFolder) gives
// them. A log that cannot be read says nothing of the unit.
RecordingIdentity IdentifyRecording(const std::string& logOrFolder, const std::vector<std::string>& logs);

}  // namespace varnstead::recording

#endif  // VARNSTEAD_RECORDING_RECORDING_IDENTITY_HPP
