// Writes a small demo club into a directory: videoklub_make_demo_club DIRECTORY. It never
// replaces a club's data: a directory that already holds a film or member file is left alone
// and the exit status is 1.
#include <cstdio>
#include <string>

#include "base/stops.h"
#include "shell/demo_club.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argc > 0 ? argv[0] : "make_demo_club");
        return 2;
    }
    const std::string directory = argv[1];
    try {
        switch (videoklub::WriteDemoClub(directory)) {
            case videoklub::DemoClubResult::Written:
                std::printf("Demo club written to %s\n", directory.c_str());
                return 0;
            case videoklub::DemoClubResult::DataFilesPresent:
                std::fprintf(stderr,
                             "%s already holds Filmovi.dat or Clanovi.dat; nothing written, so "
                             "no club's data is replaced\n",
                             directory.c_str());
                return 1;
            case videoklub::DemoClubResult::DirectoryUnusable:
                std::fprintf(stderr, "%s is not a directory that can be listed and entered\n",
                             directory.c_str());
                return 1;
        }
    } catch (const videoklub::ProgramStop& stop) {
        std::fprintf(stderr, "%s\n", stop.report.c_str());
        return stop.status;
    }
    return 1;
}
