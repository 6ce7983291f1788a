#include "shell/command_line.h"

#include <string>

namespace videoklub {

namespace {

// The version comes from the build, which keeps the one place it is written.
#ifndef VIDEOKLUB_VERSION
#error "the build defines VIDEOKLUB_VERSION"
#endif
constexpr std::string_view VersionLine = "videoklub " VIDEOKLUB_VERSION;

constexpr std::string_view HelpOption = "--help";
constexpr std::string_view ShortHelpOption = "-h";
constexpr std::string_view VersionOption = "--version";

constexpr std::string_view Usage =
    "Usage: videoklub [--help | --version]\n"
    "Keeps the records of a small video club on a terminal of 80x25 or more.\n"
    "Start it without arguments in the club's data folder, which must hold both\n"
    "data files, Filmovi.dat and Clanovi.dat: videoklub_make_demo_club FOLDER\n"
    "writes a small demo club, touch Filmovi.dat Clanovi.dat starts an empty one.\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the name and version and exit\n"
    "The manual: man videoklub\n";

}  // namespace

std::string_view NameAndVersion() {
    return VersionLine;
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& error) {
    if (argc <= 1) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    if (argc == 2 && (first == HelpOption || first == ShortHelpOption)) {
        out << Usage;
        out.flush();
        return 0;
    }
    if (argc == 2 && first == VersionOption) {
        out << VersionLine << '\n';
        out.flush();
        return 0;
    }
    // Name the first argument that is out of place: one the program does not know, or
    // whatever follows a known option, which stands alone.
    const bool firstKnown =
        first == HelpOption || first == ShortHelpOption || first == VersionOption;
    const std::string_view unexpected = firstKnown ? std::string_view(argv[2]) : first;
    error << "videoklub: unexpected argument '" << unexpected << "'; see videoklub --help\n";
    error.flush();
    return WrongCommandLineStatus;
}

}  // namespace videoklub
