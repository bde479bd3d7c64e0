/*
 * Checks how a filter command line is parsed into a task, an input path, an output path and a
 * caller number. A table runs accepted and rejected argument lists through parseFilterCommand, and
 * a second test feeds the result of taskCode back into the parser so that the two mappings stay in
 * step.
 */
#include <gtest/gtest.h>
#include <vlt/extract/FilterCommand.h>

namespace vlt::extract {
namespace {

struct CommandCase
{
    const char* name;
    std::vector<std::string> args;
    bool valid;
    // The defaults let a rejected row stop after valid; the fields from here on are compared only
    // for accepted rows.
    FilterTask task = FilterTask::DocumentText;
    std::string input{};
    std::string output{};
    int caller = 0;
};

TEST(FilterCommandTest, ParsesTheCommandLineInBothForms)
{
    // The fields are tag, task code, input, output and caller, either as separate arguments or as
    // one string split at blanks outside quotes. Quotes are stripped, so "/in/a b.zip" keeps its
    // blank, and two blanks in a row separate like one. Tag and task code are case-sensitive, and
    // the caller must be a number to its last character, so 1x fails.
    const CommandCase cases[] = {
        {"five arguments",
         {"korvanta", "STF", "/in/a.txt", "/out/a.txt.txt", "0"},
         true,
         FilterTask::DocumentText,
         "/in/a.txt",
         "/out/a.txt.txt",
         0},
        {"quoted arguments",
         {"korvanta", "GFF", "\"/in/a b.zip\"", "\"/r/x.gff\"", "2"},
         true,
         FilterTask::FormatProbe,
         "/in/a b.zip",
         "/r/x.gff",
         2},
        {"one parameter text",
         {"korvanta GPC \"/in/사진 1.png\"  \"/out/사진 1.png.txt\" 1"},
         true,
         FilterTask::ImagePass1,
         "/in/사진 1.png",
         "/out/사진 1.png.txt",
         1},
        {"image pass 2", {"korvanta", "SOF", "i", "o", "1"}, true, FilterTask::ImagePass2, "i", "o", 1},
        {"wrong tag", {"other", "STF", "i", "o", "0"}, false},
        {"tag in upper case", {"KORVANTA", "STF", "i", "o", "0"}, false},
        {"unknown task", {"korvanta", "stf", "i", "o", "0"}, false},
        {"missing caller", {"korvanta", "STF", "i", "o"}, false},
        {"extra field", {"korvanta", "STF", "i", "o", "0", "x"}, false},
        {"caller not a number", {"korvanta", "STF", "i", "o", "1x"}, false},
        {"empty input", {"korvanta", "STF", "\"\"", "o", "0"}, false},
        {"unterminated quote", {"korvanta STF \"/in/a.txt /out/a 0"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = parseFilterCommand(c.args);
        // ASSERT leaves the test on a mismatch, so command is not dereferenced below when it is
        // empty.
        ASSERT_EQ(command.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(command->task, c.task);
            EXPECT_EQ(command->input, c.input);
            EXPECT_EQ(command->output, c.output);
            EXPECT_EQ(command->caller, c.caller);
        }
    }
}

TEST(FilterCommandTest, TaskCodesRoundTrip)
{
    // This list is written by hand, so a new task is covered only once it is added here.
    for (const auto task :
         {FilterTask::DocumentText, FilterTask::ImagePass1, FilterTask::ImagePass2, FilterTask::FormatProbe}) {
        const auto command = parseFilterCommand({"korvanta", std::string(taskCode(task)), "i", "o", "0"});
        ASSERT_TRUE(command.has_value());
        EXPECT_EQ(command->task, task);
    }
}

}  // namespace
}  // namespace vlt::extract
