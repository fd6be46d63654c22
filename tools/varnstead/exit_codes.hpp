// The tool's exit codes, after BSD <sysexits.h>, so scripts that drive
// converters in this field can tell a bad log from a bad command line.
#ifndef VARNSTEAD_TOOL_EXIT_CODES_HPP
#define VARNSTEAD_TOOL_EXIT_CODES_HPP

namespace varnstead_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;         // EX_USAGE: the command line is wrong
inline constexpr int kExitDataError = 65;     // EX_DATAERR: a log (or stream) is not usable
inline constexpr int kExitNoInput = 66;       // EX_NOINPUT: an input cannot be opened
inline constexpr int kExitOsError = 71;       // EX_OSERR: the system ran out of memory
inline constexpr int kExitCannotCreate = 73;  // EX_CANTCREAT: an output cannot be created
inline constexpr int kExitIoError = 74;       // EX_IOERR: reading or writing failed midway

// The block every --help ends with.
inline constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0   success\n"
    "  64  bad usage (unknown option, missing or malformed argument, an output\n"
    "      that is one of the inputs, a record range past the last record)\n"
    "  65  a log or stream is not usable (size outside 513..2147483646 bytes,\n"
    "      no recording start found, length that fits no stream)\n"
    "  66  an input cannot be opened (missing, not a regular file, path too long,\n"
    "      no permission)\n"
    "  71  the system ran out of memory\n"
    "  73  an output cannot be created (exists without --force, is a folder, a\n"
    "      socket or a symbolic link, or for convert any file but a regular one;\n"
    "      a FIFO that nobody reads; its folder not writable)\n"
    "  74  an I/O error while reading or writing\n";

}  // namespace varnstead_tool

#endif  // VARNSTEAD_TOOL_EXIT_CODES_HPP
