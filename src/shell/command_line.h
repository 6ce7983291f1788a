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

// The program's name and version, the first line --version prints ("videoklub 1.0.0").
std::string_view NameAndVersion();

// Answers a command line (argv[0] is the program's own name). No arguments: nothing is
// written and the result is empty, so the program goes on to its work. "--help" (or "-h") alone
// writes the usage to out, "--version" alone the name and version with the copyright and
// licence lines below, as GNU programs print them; both give status 0. "--export films" and
// "--export members" (or "--export=films", "--export=members") write the current directory's
// films or members as CSV to out, "--check", "--check FOLDER" and "--check=FOLDER" the
// findings (club_export.h, club_check.h), each with its own status. Anything else (an unknown
// option, --export without its word or with a word it does not know, a value given to an
// option that takes none, an empty folder name, an argument more) writes one line to error
// that names what was wrong and --help, and gives WrongCommandLineStatus.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& error);

}  // namespace videoklub
