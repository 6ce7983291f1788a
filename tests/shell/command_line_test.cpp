/*
 * Checks how the program answers its command line, apart from the work it does afterwards.
 * Arguments go through AnswerFor, which hands AnswerCommandLine two string streams and returns the
 * status and both texts together. An empty status sends the program on to its work. Help and
 * version give 0 with text on the first stream only, and a refusal gives WrongCommandLineStatus
 * with one line on the error stream only.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace videoklub {
namespace {

struct Answer {
    // Empty means that nothing was answered, which is not the same as an answered 0.
    std::optional<int> status;
    std::string out;
    std::string error;
};

// Takes the list by value so that the program's name can go in front as argv[0]; {"--help"} thus
// becomes a count of 2. The array has no closing null pointer, unlike main's argv, so the count
// alone bounds it.
Answer AnswerFor(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "videoklub");
    std::ostringstream out;
    std::ostringstream error;
    Answer answer;
    answer.status =
        AnswerCommandLine(static_cast<int>(arguments.size()), arguments.data(), out, error);
    answer.out = out.str();
    answer.error = error.str();
    return answer;
}

TEST(CommandLineTest, NoArgumentsLeaveTheProgramToItsWork) {
    const Answer answer = AnswerFor({});
    EXPECT_FALSE(answer.status.has_value());
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.error, "");

    // A program started with no argv at all is started without arguments too.
    std::ostringstream out;
    std::ostringstream error;
    EXPECT_FALSE(AnswerCommandLine(0, nullptr, out, error).has_value());
}

TEST(CommandLineTest, HelpIsAShortUsageOnStandardOutput) {
    const Answer answer = AnswerFor({"--help"});
    ASSERT_EQ(answer.status, std::optional<int>(0));
    EXPECT_EQ(answer.error, "");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this line.
    EXPECT_EQ(
        answer.out.rfind("Usage: videoklub [--help | --version | --export films|members | --check "
                         "[DIR]]\n",
                         0),
        0u)
        << answer.out;
    for (const char* piece :
         {"without arguments", "Filmovi.dat", "Clanovi.dat", "videoklub_make_demo_club",
          "man videoklub", "--export films|members", "--check [DIR]", "Kopije/"}) {
        EXPECT_NE(answer.out.find(piece), std::string::npos) << piece << " in\n" << answer.out;
    }
    std::istringstream lines(answer.out);
    int count = 0;
    // The count goes up after each line read, and the final newline adds no empty line to it.
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_LE(count, 12);
    const Answer shortForm = AnswerFor({"-h"});
    EXPECT_EQ(shortForm.status, std::optional<int>(0));
    EXPECT_EQ(shortForm.out, answer.out);
    EXPECT_EQ(shortForm.error, "");
}

TEST(CommandLineTest, VersionIsTheNameAndTheBuildsVersion) {
    const Answer answer = AnswerFor({"--version"});
    ASSERT_EQ(answer.status, std::optional<int>(0));
    EXPECT_EQ(answer.out, std::string(NameAndVersion()) + "\n");
    EXPECT_EQ(answer.error, "");
    // "videoklub" and a version of three numbers.
    const std::string version(NameAndVersion());
    // Has to stop the test on failure: substr(10) below skips the nine letters and the space, and
    // throws on a shorter string.
    ASSERT_EQ(version.rfind("videoklub ", 0), 0u) << version;
    int dots = 0;
    for (const char character : version.substr(10)) {
        EXPECT_TRUE((character >= '0' && character <= '9') || character == '.') << version;
        dots += character == '.' ? 1 : 0;
    }
    EXPECT_EQ(dots, 2) << version;
}

// The message names the first argument that does not fit: "x" for both "-h x" and "x --help".
// Letter case matters, and --help takes no company, not even another valid option.
TEST(CommandLineTest, AnythingElseIsRefusedWithOneLineNamingHelp) {
    // (arguments, the argument the message names)
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"-H"}, "-H"},
        {{"-h", "x"}, "x"},
        {{"--hel"}, "--hel"},
        {{"--HELP"}, "--HELP"},
        {{"--help=x"}, "--help=x"},
        {{""}, ""},
        {{"data"}, "data"},
        {{"--help", "--version"}, "--version"},
        {{"--version", "x"}, "x"},
        {{"x", "--help"}, "x"},
        {{"--export", "film"}, "film"},
        {{"--export", "FILMS"}, "FILMS"},
        {{"--export", "films", "extra"}, "extra"},
        {{"--export", "members", "."}, "."},
        {{"--check", ".", "extra"}, "extra"},
        {{"--check", ""}, ""},
        {{"--help", "--check"}, "--check"},
    };
    for (const auto& [arguments, named] : cases) {
        SCOPED_TRACE(named);
        const Answer answer = AnswerFor(arguments);
        EXPECT_EQ(answer.status, std::optional<int>(WrongCommandLineStatus));
        EXPECT_EQ(answer.out, "");
        EXPECT_EQ(answer.error,
                  "videoklub: unexpected argument '" + named + "'; see videoklub --help\n");
    }
    // The cases compare with the constant and would follow any change to it; this pins the number
    // itself.
    EXPECT_EQ(WrongCommandLineStatus, 64);
}

// Here no argument is wrong, one is lacking, so the message has its own wording instead of quoting
// an argument.
TEST(CommandLineTest, ExportWithoutWhatToExportIsRefusedWithOneLine) {
    const Answer answer = AnswerFor({"--export"});
    EXPECT_EQ(answer.status, std::optional<int>(WrongCommandLineStatus));
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.error,
              "videoklub: --export needs what to export, films or members; see videoklub --help\n");
}

}  // namespace
}  // namespace videoklub
