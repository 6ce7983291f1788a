// The end of work under faults: writes cut short at every record boundary and inside records,
// folders and files the program may not write (the stops at each step of a save are the crash
// table's). Whatever happens, nothing is lost: each data file is either as it was,
// byte for byte, or the complete new file, and the next start works.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "shell/demo_club.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "storage/fault_seam.h"
#include "storage/save_target.h"
#include "support/child_process.h"
#include "support/club_builders.h"
#include "support/console_frame.h"
#include "support/keys_script.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::ChildOutcome;
using test::RunInChild;
using test::TemporaryDirectory;

constexpr std::size_t FilmRecordLength = 340;
constexpr std::size_t FilmRecords = 30;
constexpr std::size_t MemberRecordLength = 2590;
const std::vector<std::string> DataFiles = {"Clanovi.dat", "Filmovi.dat"};

// The entries of the data folder but the folder of the day's backups, which the end of work
// makes: nothing of a save may be left beside the data files.
std::vector<std::string> EntriesBesideTheBackups(const TemporaryDirectory& dir) {
    std::vector<std::string> entries = dir.Entries();
    std::erase(entries, std::string("Kopije"));
    return entries;
}

// Three films, with bytes behind their texts that a save turns into zeros, so a film file that
// was written again can always be told from the previous one.
std::string PreviousFilms() {
    std::string bytes;
    for (const char* title : {"KAPETAN SA SAVE", "LETO NA DUNAVU", "TIHA NOC"}) {
        bytes += test::FilmRecordBytes({.title = title,
                                        .actors = "Ana Anic",
                                        .genre = 'D',
                                        .status = 'S',
                                        .catalogueNumber = std::string("K-") + title[0],
                                        .titleLength = {},
                                        .actorsLength = {},
                                        .catalogueNumberLength = {},
                                        .filler = '#'});
    }
    return bytes;
}

// Members with a byte behind each name, for the same reason.
std::string PreviousMembers(std::size_t count) {
    std::string bytes;
    bytes.reserve(count * MemberRecordLength);
    for (std::size_t k = 1; k <= count; ++k) {
        bytes += test::MemberRecordImage()
                     .Name("Clan " + std::to_string(k))
                     .Byte(19, '#')
                     .Card(static_cast<std::int16_t>(k))
                     .Title(1, k % 3 == 0 ? "TIHA NOC" : "")
                     .Date(static_cast<std::int16_t>(1 + k % 28), 5, 2026)
                     .Status(k % 3 == 0 ? 'N' : 'D')
                     .Bytes();
    }
    return bytes;
}

// A whole file in one read (85 MB byte by byte takes long in the sanitizers' build).
std::string ReadWhole(const TemporaryDirectory& dir, const std::string& name) {
    std::ifstream in(dir.PathOf(name), std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteClub(const TemporaryDirectory& dir, const std::string& films,
               const std::string& members) {
    dir.WriteFile("Filmovi.dat", films);
    dir.WriteFile("Clanovi.dat", members);
}

// The whole program on the folder: start-up, key 3 at the main menu, the end of work.
void EndTheWork(const std::string& folder) {
    test::ScriptedTerminal terminal;
    terminal.Type("3");
    Console console(terminal);
    test::RunProgramOn(console, folder);
}

// The files an uncut end of work writes from the previous ones.
std::pair<std::string, std::string> SavedFiles(const std::string& films,
                                               const std::string& members) {
    TemporaryDirectory dir;
    WriteClub(dir, films, members);
    EXPECT_EQ(RunInChild([&] { EndTheWork(dir.Path()); }).status, 0);
    return {ReadWhole(dir, "Filmovi.dat"), ReadWhole(dir, "Clanovi.dat")};
}

// A start on the folder loads both files without a stop.
bool StartsAgain(const std::string& folder) {
    return RunInChild([&] {
               Club club(folder);
               StartUp(club);
           }).status == 0;
}

// A file size limit cuts the save's writes short: at the start of every record of either
// file, and in the middle of every record. SIGXFSZ is ignored, as the real terminal does, so
// the write fails instead of killing the process.
TEST(SaveFaultsTest, AWriteCutShortAnywhereStopsWith101AndKeepsThePreviousFile) {
    constexpr std::size_t Members = 10;
    const std::string films = PreviousFilms();
    const std::string members = PreviousMembers(Members);
    std::vector<std::size_t> limits;
    for (std::size_t k = 0; k < FilmRecords; ++k) {
        limits.push_back(k * FilmRecordLength);
        limits.push_back(k * FilmRecordLength + FilmRecordLength / 2);
    }
    for (std::size_t k = 0; k < Members; ++k) {
        limits.push_back(k * MemberRecordLength);
        limits.push_back(k * MemberRecordLength + MemberRecordLength / 2 + k);
    }
    const std::size_t filmFileSize = FilmRecords * FilmRecordLength;
    const auto savedOnce = SavedFiles(films, members);
    int tried = 0;
    int journalsKept = 0;
    for (const std::size_t limit : limits) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        TemporaryDirectory dir;
        WriteClub(dir, films, members);
        const ChildOutcome outcome = RunInChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit cut{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &cut);
            EndTheWork(dir.Path());
        });
        EXPECT_EQ(outcome.status, 101);
        // The film file fails below its full size; past it, the member file.
        EXPECT_EQ(outcome.report.substr(0, 26), limit < filmFileSize
                                                    ? "Runtime error 101 at 0001:"
                                                    : "Runtime error 101 at 0002:");
        // Both files are checked before either is replaced: a member file that cannot be
        // written leaves the film file as it was too.
        EXPECT_TRUE(dir.ReadFile("Filmovi.dat") == films);
        EXPECT_TRUE(dir.ReadFile("Clanovi.dat") == members);
        // The journal stays when its own header fitted below the limit. The session changed
        // nothing and its save was refused before its end of work was journaled, so the next
        // start, with room again, only removes that journal: one save, its own.
        std::vector<std::string> withJournal = DataFiles;
        withJournal.insert(withJournal.begin(), ".videoklub-journal");
        const bool journalKept = EntriesBesideTheBackups(dir) == withJournal;
        EXPECT_TRUE(journalKept || EntriesBesideTheBackups(dir) == DataFiles);
        EXPECT_EQ(RunInChild([&] { EndTheWork(dir.Path()); }).status, 0);
        EXPECT_EQ(EntriesBesideTheBackups(dir), DataFiles);
        EXPECT_TRUE(std::pair(dir.ReadFile("Filmovi.dat"), dir.ReadFile("Clanovi.dat")) ==
                    savedOnce);
        journalsKept += journalKept ? 1 : 0;
        ++tried;
    }
    EXPECT_GT(journalsKept, 0);
    RecordProperty("limits_tried", tried);
}

// Files someone put, just before each save makes its temporary file, under names this process
// would give (all of them, were the names predictable) never fail a save: the end of work saves
// both files.
TEST(SaveFaultsTest, APlantedTemporaryNameNeverFailsASave) {
    TemporaryDirectory dir;
    ASSERT_EQ(WriteDemoClub(dir.Path()), DemoClubResult::Written);
    const test::ChildOutcome outcome = test::RunInChild([&] {
        StorageFaults faults;
        faults.Before(StorageStep::MakeTemporary, [&] {
            for (const char* entry : {"Filmovi.dat", "Clanovi.dat"}) {
                for (int k = 0; k < 3; ++k) {
                    dir.WriteFile(TemporaryEntryName(entry, ::getpid()), "planted");
                }
            }
        });
        InstallStorageFaults(&faults);
        test::ScriptedTerminal terminal;
        terminal.Type("3");
        Console console(terminal);
        test::RunProgramOn(console, dir.Path());
    });
    EXPECT_EQ(outcome.status, 0) << outcome.report;
}

// Folders and files the operator's user may not write. Root may write anything, so these run
// as an ordinary user (a child of root becomes one).
class ProtectedFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteClub(dir_, films_, members_);
        test::GiveToOrdinaryUser(dir_.Path());
    }
    void ExpectPreviousFiles() {
        EXPECT_TRUE(dir_.ReadFile("Filmovi.dat") == films_);
        EXPECT_TRUE(dir_.ReadFile("Clanovi.dat") == members_);
    }

    TemporaryDirectory dir_;
    const std::string films_ = PreviousFilms();
    const std::string members_ = PreviousMembers(4);
};

TEST_F(ProtectedFolderTest, AReadOnlyDataFileStopsTheStartWith5AndIsLeftAsItIs) {
    for (const char* name : {"Filmovi.dat", "Clanovi.dat"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::chmod(dir_.PathOf(name).c_str(), 0444), 0);
        const ChildOutcome outcome = test::RunAsOrdinaryUser([&] { EndTheWork(dir_.Path()); });
        EXPECT_EQ(outcome.status, 5);
        EXPECT_EQ(outcome.report, std::string("Runtime error 005 at ") +
                                      (name[0] == 'F' ? "0001" : "0002") + ":0010.");
        ExpectPreviousFiles();
        ASSERT_EQ(::chmod(dir_.PathOf(name).c_str(), 0644), 0);
    }
}

TEST_F(ProtectedFolderTest, AMemberFileWriteProtectedDuringTheWorkIsNotReplaced) {
    const ChildOutcome outcome = test::RunAsOrdinaryUser([&] {
        test::ScriptedTerminal terminal;
        Console console(terminal);
        Club club(dir_.Path());
        StartUp(club);
        ::chmod(dir_.PathOf("Clanovi.dat").c_str(), 0444);
        ShutDown(console, club);
    });
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.report.substr(0, 26), "Runtime error 005 at 0002:");
    // Refused before the film file is replaced; the journal keeps the session for the next
    // start.
    EXPECT_TRUE(dir_.ReadFile("Filmovi.dat") == films_);
    EXPECT_TRUE(dir_.ReadFile("Clanovi.dat") == members_);
    EXPECT_EQ(EntriesBesideTheBackups(dir_),
              (std::vector<std::string>{".videoklub-journal", "Clanovi.dat", "Filmovi.dat"}));
}

// A folder that takes no new entries, its files writable: the save goes in place and writes
// both files whole.
TEST_F(ProtectedFolderTest, AReadOnlyFolderStillGetsBothFilesWhole) {
    const auto [newFilms, newMembers] = SavedFiles(films_, members_);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
    const ChildOutcome outcome = test::RunAsOrdinaryUser([&] { EndTheWork(dir_.Path()); });
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    EXPECT_EQ(outcome.status, 0) << outcome.report;
    EXPECT_TRUE(dir_.ReadFile("Filmovi.dat") == newFilms);
    EXPECT_TRUE(dir_.ReadFile("Clanovi.dat") == newMembers);
    EXPECT_EQ(EntriesBesideTheBackups(dir_), DataFiles);
    EXPECT_TRUE(StartsAgain(dir_.Path()));
}

}  // namespace
}  // namespace videoklub
