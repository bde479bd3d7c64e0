/*
 * Turns a helper's command line into a FilterCommand. The command arrives either as separate
 * arguments or as one string that is split here first, and both forms then go through the same
 * checks. Exactly five fields are required, in order: the tag, a task code, the input, the output
 * and the caller's number. Whatever breaks these rules gives an empty optional, with no partly
 * filled command.
 */
#include "vlt/extract/FilterCommand.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vlt::extract {
namespace {

struct TaskName
{
    FilterTask task;
    std::string_view code;
};

constexpr std::array kTasks{
    TaskName{FilterTask::DocumentText, "STF"},
    TaskName{FilterTask::ImagePass1, "GPC"},
    TaskName{FilterTask::ImagePass2, "SOF"},
    TaskName{FilterTask::FormatProbe, "GFF"},
};

// Splits a parameter text at blanks; a field in double quotes may hold blanks.
std::optional<std::vector<std::string>> splitParameters(std::string_view text)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // A quote counts only at the start of a field: "a b" in quotes is one field, but x"a b"
        // splits into x"a and b". An empty pair of quotes gives an empty field, and an unclosed
        // quote fails the whole text.
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            fields.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const size_t end = std::min(text.find(' ', i), text.size());
        fields.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return fields;
}

// Separate arguments can still carry their quotes, whereas quoted fields from splitParameters have
// already lost theirs. The size test keeps a lone quote character from being taken for a pair.
std::string unquoted(const std::string& field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        return field.substr(1, field.size() - 2);
    }
    return field;
}

}  // namespace

std::string_view taskCode(FilterTask task)
{
    for (const auto& row : kTasks) {
        if (row.task == task) {
            return row.code;
        }
    }
    return {};
}

std::optional<FilterCommand> parseFilterCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> fields = args;
    // One argument can never be a full command by itself, so it is taken as the whole parameter
    // text.
    if (args.size() == 1) {
        auto split = splitParameters(args.front());
        if (!split) {
            return std::nullopt;
        }
        fields = std::move(*split);
    }
    if (fields.size() != 5 || fields[0] != kFilterTag) {
        return std::nullopt;
    }
    FilterCommand command;
    const auto task =
        std::find_if(kTasks.begin(), kTasks.end(), [&](const TaskName& row) { return row.code == fields[1]; });
    if (task == kTasks.end()) {
        return std::nullopt;
    }
    command.task = task->task;
    command.input = unquoted(fields[2]);
    command.output = unquoted(fields[3]);
    const std::string& caller = fields[4];
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is checked as well: "12x" is refused. An empty or out-of-range number comes back as
    // an error.
    const auto [end, error] = std::from_chars(caller.data(), caller.data() + caller.size(), command.caller);
    if (command.input.empty() || command.output.empty() || error != std::errc()
        || end != caller.data() + caller.size()) {
        return std::nullopt;
    }
    return command;
}

}  // namespace vlt::extract
