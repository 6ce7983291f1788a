// The command line as a table: every option in its "=" and space forms, the refusals with what
// they name, and each case's exit status and what it writes on which stream.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/club_check.h"
#include "shell/demo_club.h"
#include "storage/own_commands.h"
#include "storage/record_file.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

// Hands argument lists to AnswerCommandLine and compares the status and the text on each stream.
// AnswerFor turns a list into the count and pointers a main function gets, and Refusal puts the
// words around a refusal's sentence. The help and version texts have tests of their own; the table
// of cases then takes those outputs as its expected values, so it proves only that other forms
// agree with them.
struct Answer {
    // Empty when the command line asks for nothing and the program should go on to its work. That
    // differs from 0, which means the request was answered with success.
    std::optional<int> status;
    std::string out;
    std::string error;
};

// Taken by value because the program's name is put in front: {"--check", "x"} becomes a count of
// 3.
Answer AnswerFor(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "videoklub");
    // Holds pointers into the strings of arguments, so that vector must not change from here on;
    // the insertion above has to come first. No null pointer ends the array, and the callee gets
    // its length by the count alone.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream error;
    Answer answer;
    answer.status = AnswerCommandLine(static_cast<int>(argv.size()), argv.data(), out, error);
    answer.out = out.str();
    answer.error = error.str();
    return answer;
}

// Wraps a sentence in what all refusals share, the program's name before it and the pointer to the
// help after it, so the table holds only what differs.
std::string Refusal(const std::string& sentence) {
    return "videoklub: " + sentence + "; see " + OwnCommand("videoklub") + " --help\n";
}

TEST(CommandLineTest, NoArgumentsLeaveTheProgramToItsWork) {
    const Answer answer = AnswerFor({});
    EXPECT_FALSE(answer.status.has_value());
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.error, "");

    // A program started with no argv at all is started without arguments too.
    std::ostringstream out;
    std::ostringstream error;
    // The null pointer may be passed only together with the count 0, so this also shows that argv
    // is not read then.
    EXPECT_FALSE(AnswerCommandLine(0, nullptr, out, error).has_value());
}

TEST(CommandLineTest, HelpIsAShortUsageOnStandardOutput) {
    const Answer answer = AnswerFor({"--help"});
    ASSERT_EQ(answer.status, std::optional<int>(0));
    EXPECT_EQ(answer.error, "");
    // A search backwards from position 0 can match only at the very start, so the result 0 means
    // that the help begins with this usage line.
    EXPECT_EQ(
        answer.out.rfind("Usage: videoklub [--help | --version | --export films|members | --check "
                         "[DIR]]\n",
                         0),
        0u)
        << answer.out;
    // The commands it names run where the reader stands: from the build folder, by their paths.
    for (const std::string& piece :
         {std::string("without arguments"), std::string("Filmovi.dat"), std::string("Clanovi.dat"),
          "  " + OwnCommand("videoklub_make_demo_club") + " FOLDER\n",
          "The manual: " + ManualCommand() + "\n", std::string("--export=films|members"),
          std::string("--check[=DIR]"), std::string("Kopije/")}) {
        EXPECT_NE(answer.out.find(piece), std::string::npos) << piece << " in\n" << answer.out;
    }
    std::istringstream lines(answer.out);
    int count = 0;
    // Paths depend on where the build folder lies, so a line with a slash is free of the limit but
    // still counts towards the 14 lines allowed below.
    for (std::string line; std::getline(lines, line); ++count) {
        // Only a line that names a path may be longer than the terminal.
        if (line.find('/') == std::string::npos) {
            EXPECT_LE(line.size(), 80u) << line;
        }
    }
    EXPECT_LE(count, 14);
}

TEST(CommandLineTest, VersionIsTheNameTheVersionAndTheLicence) {
    const Answer answer = AnswerFor({"--version"});
    ASSERT_EQ(answer.status, std::optional<int>(0));
    EXPECT_EQ(answer.error, "");
    // As GNU programs print it: the name and version, the copyright, the licence, no warranty.
    const std::regex gnuForm(
        "videoklub [0-9]+\\.[0-9]+\\.[0-9]+\n"
        "Copyright \\(C\\) [0-9]{4} the videoklub developers\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n");
    // The expression has to match the whole output, so a missing line or anything after the last
    // one fails. Only the version's numbers and the year are left open.
    EXPECT_TRUE(std::regex_match(answer.out, gnuForm)) << answer.out;
    // Ties the first line to the name and version the program uses itself, which the pattern alone
    // could not do.
    EXPECT_EQ(answer.out.substr(0, answer.out.find('\n')), std::string(NameAndVersion()));
}

// The refusals show how arguments are read. Names must be whole and in lower case. The first
// argument that does not fit is the one named, so "x --help" names x and "--help --version" names
// --version. Since --export needs a value, it takes a following --help as one and does not know
// it, while after --check, whose folder may be left out, --help is an unexpected argument. An
// empty value is not a missing one: "--export=" and "--export" get different sentences.
TEST(CommandLineTest, EveryFormOfEveryOptionAndEveryRefusal) {
    test::TemporaryDirectory dir;
    ASSERT_EQ(WriteDemoClub(dir.PathOf("club")), DemoClubResult::Written);
    const std::string club = dir.PathOf("club");
    // Never created, so the check must fail with the status of a missing file.
    const std::string nowhere = dir.PathOf("nowhere");
    // Taken once here, so that -h is held to exactly the text of --help.
    const Answer help = AnswerFor({"--help"});
    const Answer version = AnswerFor({"--version"});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;    // exactly, or "*" for the check's own output (tested below)
        std::string error;  // exactly, or its first line for "*"
    };
    const std::vector<Case> cases = {
        {{"-h"}, 0, help.out, ""},
        {{"--version"}, 0, version.out, ""},
        // The check's folder joined by "=", or as the next argument; the club is sound.
        {{"--check", club},
         0,
         "",
         "*videoklub: no findings in Filmovi.dat and Clanovi.dat in " + club},
        {{"--check=" + club},
         0,
         "",
         "*videoklub: no findings in Filmovi.dat and Clanovi.dat in " + club},
        {{"--check", nowhere}, FileNotFoundError, "", "*Runtime error 002 at 0001:0010."},
        {{"--check=" + nowhere}, FileNotFoundError, "", "*Runtime error 002 at 0001:0010."},
        // What the program does not know, and what does not fit an option it knows.
        {{"-H"}, 64, "", Refusal("unexpected argument '-H'")},
        {{"--hel"}, 64, "", Refusal("unexpected argument '--hel'")},
        {{"--HELP"}, 64, "", Refusal("unexpected argument '--HELP'")},
        {{""}, 64, "", Refusal("unexpected argument ''")},
        {{"data"}, 64, "", Refusal("unexpected argument 'data'")},
        {{"-h", "x"}, 64, "", Refusal("unexpected argument 'x'")},
        {{"--help", "--version"}, 64, "", Refusal("unexpected argument '--version'")},
        {{"--version", "x"}, 64, "", Refusal("unexpected argument 'x'")},
        {{"x", "--help"}, 64, "", Refusal("unexpected argument 'x'")},
        {{"--help", "--check"}, 64, "", Refusal("unexpected argument '--check'")},
        {{"--help=x"}, 64, "", Refusal("the option --help takes no value, but was given 'x'")},
        {{"--version="}, 64, "", Refusal("the option --version takes no value, but was given ''")},
        {{"--export"}, 64, "", Refusal("--export needs what to export, films or members")},
        {{"--export", "film"},
         64,
         "",
         Refusal("--export does not know 'film'; it exports films or members")},
        {{"--export=FILMS"},
         64,
         "",
         Refusal("--export does not know 'FILMS'; it exports films or members")},
        {{"--export="}, 64, "", Refusal("--export does not know ''; it exports films or members")},
        {{"--export", "--help"},
         64,
         "",
         Refusal("--export does not know '--help'; it exports films or members")},
        {{"--export", "films", "extra"}, 64, "", Refusal("unexpected argument 'extra'")},
        {{"--export=members", "."}, 64, "", Refusal("unexpected argument '.'")},
        {{"--check", ".", "extra"}, 64, "", Refusal("unexpected argument 'extra'")},
        {{"--check=.", "extra"}, 64, "", Refusal("unexpected argument 'extra'")},
        {{"--check", "--help"}, 64, "", Refusal("unexpected argument '--help'")},
        {{"--check", ""},
         64,
         "",
         Refusal("the folder named after --check is empty; leave it out to check the current "
                 "directory")},
        {{"--check="},
         64,
         "",
         Refusal("the folder named after --check is empty; leave it out to check the current "
                 "directory")},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& argument : c.arguments) {
            // The quotes keep an empty argument visible in the trace, as ''.
            trace += "'" + argument + "' ";
        }
        SCOPED_TRACE(trace);
        const Answer answer = AnswerFor(c.arguments);
        // Compared as an optional, so a command line left unanswered fails here instead of being
        // read as a number.
        EXPECT_EQ(answer.status, std::optional<int>(c.status));
        EXPECT_EQ(answer.out, c.out);
        if (c.error.starts_with("*")) {
            // After the star, the rest must be a whole line of the error text, either its first or
            // one behind a line break. The line break added at the end keeps a longer line, such
            // as one with a longer folder name, from matching.
            EXPECT_EQ(answer.error.rfind(c.error.substr(1) + "\n", 0) == 0 ||
                          answer.error.find("\n" + c.error.substr(1) + "\n") != std::string::npos,
                      true)
                << answer.error;
        } else {
            EXPECT_EQ(answer.error, c.error);
        }
    }
    // The table writes 64 as a number; this holds the program's constant to the same value.
    EXPECT_EQ(WrongCommandLineStatus, 64);
}

}  // namespace
}  // namespace videoklub
