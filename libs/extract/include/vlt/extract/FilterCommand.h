#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlt::extract {

// The word every helper command line starts with.
inline constexpr std::string_view kFilterTag = "korvanta";

// The helper's tasks and their codes on the command line.
enum class FilterTask
{
    DocumentText,  // "STF"
    ImagePass1,    // "GPC"
    ImagePass2,    // "SOF"
    FormatProbe,   // "GFF"
};

// The helper's exit codes; a crash or a kill shows as a signal instead.
enum FilterExit : int
{
    kExitDone = 0,          // output (text or result file) written
    kExitUsage = 1,         // the command line is not understood
    kExitInputFailed = 2,   // the input cannot be opened or read
    kExitOutputFailed = 3,  // the output cannot be written
    kExitNotText = 4,       // binary content: no output
    kExitUnsupported = 5,   // format or task not supported by this build: no output
    kExitLimitReached = 6,  // output cut at the size cap: the text written is partial
    kExitOutOfMemory = 7,   // the memory limit was hit: no output
    kExitLocked = 8,        // password-protected or encrypted content: no output
    kExitMalformed = 9,     // the content is damaged or not what its signature says: no output
};

// One parsed command line. Paths are the bytes given, as the file system takes them.
struct FilterCommand
{
    FilterTask task = FilterTask::DocumentText;
    std::string input;
    std::string output;
    int caller = 0;
};

// The code of a task ("STF", "GPC", "SOF", "GFF").
[[nodiscard]] std::string_view taskCode(FilterTask task);

// Parses `korvanta TASK "input" "output" caller`, given either as five arguments or as one
// parameter text with blanks between the fields and double quotes around the paths. Quotes
// around a path given as its own argument are removed. Nothing on a bad line.
[[nodiscard]] std::optional<FilterCommand> parseFilterCommand(const std::vector<std::string>& args);

}  // namespace vlt::extract
