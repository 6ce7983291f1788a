// The program's command line: started without arguments it does the club's work; --help (-h)
// and --version are answered at once, --export and --check do their work on the data files
// without the terminal; anything else is refused. All of it happens before the
// terminal is taken or a data file is opened.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace videoklub {

// The usual exit status for a command line the program does not understand.
inline constexpr int WrongCommandLineStatus = 64;

// The program's name and version, as --version prints them ("videoklub 1.0.0").
std::string_view NameAndVersion();

// Answers a command line (argv[0] is the program's own name). No arguments: nothing is
// written and the result is empty, so the program goes on to its work. "--help" (or "-h") alone
// writes the usage to out, "--version" alone the name and version; both give status 0.
// "--export films" and "--export members" write the current directory's films or members as
// CSV to out, "--check" and "--check FOLDER" the findings (club_export.h, club_check.h), each
// with its own status. Anything else (--export without its word, too many arguments) writes
// one line naming --help to error and gives WrongCommandLineStatus.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& error);

}  // namespace videoklub
