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

#include "base/stops.h"
#include "shell/command_line.h"
#include "shell/demo_club.h"
#include "shell/filled_text.h"
#include "storage/own_commands.h"

namespace {

constexpr std::string_view ToolName = "videoklub_make_demo_club";
// The folder could not take the demo club; nothing was written over.
constexpr int NotWrittenStatus = 1;

// The usage; the commands in it are named so that they run where the reader stands (run from
// the build folder, the program and the manual page by their paths there).
std::string Usage() {
    return videoklub::Filled(
        "Usage: videoklub_make_demo_club FOLDER\n"
        "Writes a small demo club into FOLDER, which is made when it does not exist:\n"
        "Filmovi.dat with eight films and Clanovi.dat with four members. A folder that\n"
        "already holds either file is left as it is. Then: cd FOLDER && %s\n"
        "An empty club needs no tool: touch Filmovi.dat Clanovi.dat in its folder.\n"
        "  -h, --help  show this help and exit\n"
        "  --version   show the name and version and exit\n"
        "The manual: %s\n",
        {videoklub::OwnCommand("videoklub"), videoklub::ManualCommand(ToolName)});
}

std::string SeeHelp() {
    return videoklub::OwnCommand(ToolName) + " --help";
}

int Refuse(const std::string& folder, const char* why) {
    std::fprintf(stderr, "%s: %s %s; nothing written\n", ToolName.data(), folder.c_str(), why);
    return NotWrittenStatus;
}

int WriteInto(const std::string& folder) {
    using videoklub::DemoClubResult;
    switch (videoklub::WriteDemoClub(folder)) {
        case DemoClubResult::Written:
            std::printf("Demo club written to %s; start it with: cd %s && %s\n", folder.c_str(),
                        videoklub::ShellWord(folder).c_str(),
                        videoklub::OwnCommand("videoklub").c_str());
            return 0;
        case DemoClubResult::DataFilesPresent:
            return Refuse(folder,
                          "already holds Filmovi.dat or Clanovi.dat, so no club's data is "
                          "replaced");
        case DemoClubResult::DirectoryUnusable:
            return Refuse(folder, "is a folder that cannot be listed or entered");
        case DemoClubResult::NotADirectory:
            return Refuse(folder, "is a file, not a folder");
        case DemoClubResult::NotWritable:
            return Refuse(folder, "is a folder in which no file can be made");
        case DemoClubResult::NotCreated:
            return Refuse(folder, "does not exist and could not be made");
    }
    return NotWrittenStatus;
}

}  // namespace

int main(int argc, char** argv) {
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
        if (!unexpected) {
            std::fprintf(stderr, "%s: no folder named; see %s\n", ToolName.data(),
                         SeeHelp().c_str());
        } else {
            std::fprintf(stderr, "%s: unexpected argument '%s'; see %s\n", ToolName.data(),
                         std::string(*unexpected).c_str(), SeeHelp().c_str());
        }
        return videoklub::WrongCommandLineStatus;
    }
    const std::string folder(folders[0]);
    if (folder.empty()) {
        return Refuse("''", "is no folder's name");
    }
    try {
        return WriteInto(folder);
    } catch (const videoklub::ProgramStop& stop) {
        std::fprintf(stderr, "%s: the demo club could not be saved in %s: %s\n", ToolName.data(),
                     folder.c_str(), stop.report.c_str());
        return stop.status;
    }
}
