#include "shell/command_line.h"

#include <csignal>
#include <string>

#include "shell/club_check.h"
#include "shell/club_export.h"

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
constexpr std::string_view ExportOption = "--export";
constexpr std::string_view CheckOption = "--check";
constexpr std::string_view ExportFilmsArgument = "films";
constexpr std::string_view ExportMembersArgument = "members";

constexpr std::string_view Usage =
    "Usage: videoklub [--help | --version | --export films|members | --check [DIR]]\n"
    "Keeps the records of a small video club on a terminal of 80x25 or more.\n"
    "Start it without arguments in the club's data folder, which must hold both\n"
    "data files, Filmovi.dat and Clanovi.dat: videoklub_make_demo_club FOLDER\n"
    "writes a small demo club, touch Filmovi.dat Clanovi.dat starts an empty one.\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the name and version and exit\n"
    "  --export films|members  the films or the members as CSV on standard output\n"
    "  --check [DIR]           check both data files: 0 sound, 1 findings listed\n"
    "Each day's files are kept in Kopije/ inside the data folder.\n"
    "The manual: man videoklub\n";

// Where the first argument out of place stands: one the program does not know, or whatever
// follows a known option and what it takes (--help, -h and --version nothing, --export one word of
// its two, --check one folder by a name that is not empty).
int UnexpectedArgument(std::string_view first, int argc) {
    if (first == HelpOption || first == ShortHelpOption || first == VersionOption) {
        return 2;
    }
    if (first == ExportOption) {
        return argc == 3 ? 2 : 3;  // a word it does not know, or what follows its word
    }
    if (first == CheckOption) {
        return argc == 3 ? 2 : 3;  // an empty folder name, or what follows the folder
    }
    return 1;
}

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
    if (first == ExportOption && argc == 2) {
        error << "videoklub: --export needs what to export, films or members; see videoklub "
                 "--help\n";
        error.flush();
        return WrongCommandLineStatus;
    }
    if (first == ExportOption && argc == 3) {
        const std::string_view what = argv[2];
        if (what == ExportFilmsArgument || what == ExportMembersArgument) {
            // A reader that went away must not kill the program before it can say so.
            std::signal(SIGPIPE, SIG_IGN);
            return what == ExportFilmsArgument ? ExportFilms("", out, error)
                                               : ExportMembers("", out, error);
        }
    }
    // An empty folder name (an unset variable, say) is no way to name the current directory.
    if (first == CheckOption && (argc == 2 || (argc == 3 && argv[2][0] != '\0'))) {
        std::signal(SIGPIPE, SIG_IGN);
        return CheckClub(argc == 3 ? std::string(argv[2]) : std::string(), out, error);
    }
    const int unexpectedAt = UnexpectedArgument(first, argc);
    error << "videoklub: unexpected argument '" << argv[unexpectedAt]
          << "'; see videoklub --help\n";
    error.flush();
    return WrongCommandLineStatus;
}

}  // namespace videoklub
