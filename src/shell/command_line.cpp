#include "shell/command_line.h"

#include <csignal>
#include <string>

#include "base/messages.h"
#include "shell/club_check.h"
#include "shell/club_export.h"
#include "storage/own_commands.h"

namespace videoklub {

namespace {

// The version comes from the build, which keeps the one place it is written.
#ifndef VIDEOKLUB_VERSION
#error "the build defines VIDEOKLUB_VERSION"
#endif
constexpr std::string_view VersionLine = "videoklub " VIDEOKLUB_VERSION;
// What GNU programs print below the version: who holds the copyright, and the licence in the
// operator's language.
constexpr std::string_view CopyrightLine = "Copyright (C) 2026 the videoklub developers\n";
constexpr const char* LicenceLines = Untranslated(
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n");

constexpr std::string_view HelpOption = "--help";
constexpr std::string_view ShortHelpOption = "-h";
constexpr std::string_view VersionOption = "--version";
constexpr std::string_view ExportOption = "--export";
constexpr std::string_view CheckOption = "--check";
constexpr std::string_view ExportFilmsArgument = "films";
constexpr std::string_view ExportMembersArgument = "members";

// The usage; the commands in it are named so that they run where the reader stands.
// TRANSLATORS: the demo-club tool's command, and the command that shows the manual page; the
// options stay as they are typed.
constexpr const char* UsageText = Untranslated(
    "Usage: videoklub [--help | --version | --export films|members | --check [DIR]]\n"
    "Keeps the records of a small video club on a terminal of 80x25 or more.\n"
    "Start it without arguments in the club's data folder, which must hold both\n"
    "data files, Filmovi.dat and Clanovi.dat. A small demo club to try it on:\n"
    "  %s FOLDER\n"
    "An empty club: touch Filmovi.dat Clanovi.dat\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and the licence and exit\n"
    "  --export=films|members  the films or the members as CSV on standard output\n"
    "  --check[=DIR]           check both data files: 0 sound, 1 findings listed\n"
    "Each day's files are kept in Kopije/ inside the data folder.\n"
    "The manual: %s\n");

std::string Usage() {
    return Filled(Translated(UsageText), {OwnCommand("videoklub_make_demo_club"), ManualCommand()});
}

// The line of a refusal: what was wrong, and the help by a command that runs where the reader
// stands.
int Refused(std::ostream& error, const std::string& sentence) {
    // TRANSLATORS: what was wrong, and the program's command.
    error << "videoklub: "
          << Filled(Translated("%s; see %s --help"), {sentence, OwnCommand("videoklub")}) << '\n';
    error.flush();
    return WrongCommandLineStatus;
}

// One option as typed: its name, and the value joined to it by "=" ("--export=films"), if any.
struct Option {
    std::string_view name;
    std::optional<std::string_view> joinedValue;
};

Option Split(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (argument.starts_with("--") && equals != std::string_view::npos) {
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return {argument, std::nullopt};
}

}  // namespace

std::string_view NameAndVersion() {
    return VersionLine;
}

// The command line takes one option, as GNU programs take them: a value either joined by "="
// or as the next argument ("--export=films", "--export films"); --check's folder, which may be
// left out, the same way (a folder whose name begins with "-" by "=" or as "./-name"). Whatever
// follows the option and its value is refused by name.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& error) {
    if (argc <= 1) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    const Option option = Split(first);
    const bool known = option.name == HelpOption || option.name == ShortHelpOption ||
                       option.name == VersionOption || option.name == ExportOption ||
                       option.name == CheckOption;
    if (!known) {
        return Refused(error, Filled(Translated("unexpected argument '%s'"), {first}));
    }
    // The value of --export and --check: joined, or the next argument.
    const bool takesValue = option.name == ExportOption || option.name == CheckOption;
    if (!takesValue && option.joinedValue) {
        return Refused(error, Filled(Translated("the option %s takes no value, but was given '%s'"),
                                     {option.name, *option.joinedValue}));
    }
    std::optional<std::string_view> value = option.joinedValue;
    int next = 2;
    // --check's folder may be left out, so an option after it is no folder ("--check --help").
    const bool nextIsValue = argc > 2 && (option.name == ExportOption || argv[2][0] != '-');
    if (takesValue && !value && nextIsValue) {
        value = argv[next++];
    }
    if (next < argc) {
        return Refused(error, Filled(Translated("unexpected argument '%s'"), {argv[next]}));
    }
    if (option.name == HelpOption || option.name == ShortHelpOption) {
        out << Usage();
        out.flush();
        return 0;
    }
    if (option.name == VersionOption) {
        out << VersionLine << '\n' << CopyrightLine << Translated(LicenceLines);
        out.flush();
        return 0;
    }
    if (option.name == ExportOption) {
        if (!value) {
            return Refused(error, Translated("--export needs what to export, films or members"));
        }
        if (*value != ExportFilmsArgument && *value != ExportMembersArgument) {
            return Refused(error,
                           Filled(Translated("--export does not know '%s'; it exports films or "
                                             "members"),
                                  {*value}));
        }
        // A reader that went away must not kill the program before it can say so.
        std::signal(SIGPIPE, SIG_IGN);
        return *value == ExportFilmsArgument ? ExportFilms("", out, error)
                                             : ExportMembers("", out, error);
    }
    // An empty folder name (an unset variable, say) is no way to name the current directory.
    if (value && value->empty()) {
        return Refused(error, Translated("the folder named after --check is empty; leave it out "
                                         "to check the current directory"));
    }
    std::signal(SIGPIPE, SIG_IGN);
    return CheckClub(value ? std::string(*value) : std::string(), out, error);
}

}  // namespace videoklub
