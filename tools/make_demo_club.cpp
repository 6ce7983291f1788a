// Writes a small demo club into a folder: videoklub_make_demo_club FOLDER. A folder that does
// not exist is made. It never replaces a club's data: a folder that already holds a film or
// member file is left alone and the exit status is 1. --help and --version are answered as the
// program answers them.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/stops.h"
#include "shell/command_line.h"
#include "shell/demo_club.h"
#include "storage/own_commands.h"

namespace {

using videoklub::Filled;
using videoklub::Translated;

constexpr std::string_view ToolName = "videoklub_make_demo_club";
// The folder could not take the demo club; nothing was written over.
constexpr int NotWrittenStatus = 1;

// The usage; the commands in it are named so that they run where the reader stands (run from
// the build folder, the program and the manual page by their paths there).
// TRANSLATORS: the command that starts the program, and the one that shows the manual page.
constexpr const char* UsageText = videoklub::Untranslated(
    "Usage: videoklub_make_demo_club FOLDER\n"
    "Writes a small demo club into FOLDER, which is made when it does not exist:\n"
    "Filmovi.dat with eight films and Clanovi.dat with four members. A folder that\n"
    "already holds either file is left as it is. Then: cd FOLDER && %s\n"
    "An empty club needs no tool: touch Filmovi.dat Clanovi.dat in its folder.\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the name and version and exit\n"
    "The manual: %s\n");

std::string Usage() {
    return Filled(Translated(UsageText),
                  {videoklub::OwnCommand("videoklub"), videoklub::ManualCommand(ToolName)});
}

std::string SeeHelp() {
    return videoklub::OwnCommand(ToolName) + " --help";
}

// Says why the folder (named in the sentence) takes no demo club.
int Refuse(const std::string& sentence) {
    std::fprintf(stderr, "%s: %s\n", ToolName.data(), sentence.c_str());
    return NotWrittenStatus;
}

int WriteInto(const std::string& folder) {
    using videoklub::DemoClubResult;
    switch (videoklub::WriteDemoClub(folder)) {
        case DemoClubResult::Written:
            // TRANSLATORS: the folder, the folder as a shell takes it, and the command that
            // starts the program.
            std::printf("%s\n", Filled(Translated("Demo club written to %s; start it with: cd %s "
                                                  "&& %s"),
                                       {folder, videoklub::ShellWord(folder),
                                        videoklub::OwnCommand("videoklub")})
                                    .c_str());
            return 0;
        case DemoClubResult::DataFilesPresent:
            return Refuse(Filled(Translated("%s already holds Filmovi.dat or Clanovi.dat, so no "
                                            "club's data is replaced; nothing written"),
                                 {folder}));
        case DemoClubResult::DirectoryUnusable:
            return Refuse(Filled(
                Translated("%s is a folder that cannot be listed or entered; nothing written"),
                {folder}));
        case DemoClubResult::NotADirectory:
            return Refuse(
                Filled(Translated("%s is a file, not a folder; nothing written"), {folder}));
        case DemoClubResult::NotWritable:
            return Refuse(
                Filled(Translated("%s is a folder in which no file can be made; nothing written"),
                       {folder}));
        case DemoClubResult::NotCreated:
            return Refuse(Filled(
                Translated("%s does not exist and could not be made; nothing written"), {folder}));
    }
    return NotWrittenStatus;
}

}  // namespace

int main(int argc, char** argv) {
    videoklub::UseOperatorLanguage();
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const auto isHelp = [](std::string_view a) { return a == "--help" || a == "-h"; };
    if (arguments.size() == 1 && isHelp(arguments[0])) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::printf("%s (%s)\n", ToolName.data(), videoklub::NameAndVersion().data());
        return 0;
    }
    // One folder; "--" ends the options, for a folder whose name starts with a dash. A known
    // option stands alone, so what follows it is the argument out of place.
    std::vector<std::string_view> folders;
    std::optional<std::string_view> unexpected;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size() && !unexpected; ++i) {
        const std::string_view argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (isHelp(argument) || argument == "--version")) {
            unexpected = i + 1 < arguments.size() ? arguments[i + 1] : argument;
        } else if ((options && argument.size() > 1 && argument.starts_with("-")) ||
                   !folders.empty()) {
            unexpected = argument;
        } else {
            folders.push_back(argument);
        }
    }
    if (unexpected || folders.empty()) {
        // TRANSLATORS: the argument out of place, and the command that shows the usage.
        const std::string sentence =
            unexpected
                ? Filled(Translated("unexpected argument '%s'; see %s"), {*unexpected, SeeHelp()})
                : Filled(Translated("no folder named; see %s"), {SeeHelp()});
        std::fprintf(stderr, "%s: %s\n", ToolName.data(), sentence.c_str());
        return videoklub::WrongCommandLineStatus;
    }
    const std::string folder(folders[0]);
    if (folder.empty()) {
        return Refuse(Translated("'' is no folder's name; nothing written"));
    }
    try {
        return WriteInto(folder);
    } catch (const videoklub::ProgramStop& stop) {
        // TRANSLATORS: the folder, then the report line of the stop, which stays as it is.
        std::fprintf(
            stderr, "%s: %s\n", ToolName.data(),
            Filled(Translated("the demo club could not be saved in %s: %s"), {folder, stop.report})
                .c_str());
        return stop.status;
    }
}
