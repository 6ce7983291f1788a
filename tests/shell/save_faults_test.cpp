// The end of work under faults: writes cut short at every record boundary and inside records,
// the process killed at random points of a save of a full member file, folders and files the
// program may not write. Whatever happens, nothing is lost: each data file is either as it was,
// byte for byte, or the complete new file, and the next start works.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "shell/menus.h"
#include "shell/program.h"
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
constexpr std::size_t FullRegister = 32767;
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

// The process is killed (SIGKILL, nothing to clean up) at points spread over the end of work
// with a full register of 32,767 members: each file is then either its previous bytes or the
// whole new file, and when the film file is new and the member file old the journal is there
// to finish the save. The next start does so: both files end in step, as one end of work after
// the other leaves them, never a film file of one save beside a member file of another.
TEST(SaveFaultsTest, AProcessKilledDuringTheSaveLeavesEachFileOldOrWholeNew) {
    const std::string films = PreviousFilms();
    const std::string members = PreviousMembers(FullRegister);
    const auto [newFilms, newMembers] = SavedFiles(films, members);
    const auto savedTwice = SavedFiles(newFilms, newMembers);
    ASSERT_EQ(newMembers.size(), members.size());
    ASSERT_NE(newMembers, members);
    ASSERT_NE(newFilms, films);

    TemporaryDirectory dir;
    // Runs the end of work in a child and kills it `delay` after the save began (negative:
    // lets it finish); returns how long the save took when it was not killed.
    const auto endTheWorkKilledAfter = [&](std::chrono::microseconds delay) {
        return test::RunKilledAfter(
            [&](const std::function<void()>& begin) {
                test::ScriptedTerminal terminal;
                Console console(terminal);
                Club club(dir.Path());
                StartUp(club);
                begin();
                ShutDown(console, club);
            },
            delay);
    };

    // How long the save takes here, from files just written as each round writes them.
    std::chrono::microseconds saveTime{0};
    for (int round = 0; round < 2; ++round) {
        WriteClub(dir, films, members);
        saveTime = std::max(saveTime, endTheWorkKilledAfter(std::chrono::microseconds(-1)));
        ASSERT_TRUE(ReadWhole(dir, "Clanovi.dat") == newMembers);
    }

    constexpr int Kills = 12;
    int old = 0;
    int whole = 0;
    int between = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        // From the save's first moment to past its usual end.
        const auto delay = saveTime * kill * 3 / (2 * (Kills - 1));
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the save");
        WriteClub(dir, films, members);
        endTheWorkKilledAfter(delay);
        const std::string filmsAfter = ReadWhole(dir, "Filmovi.dat");
        const std::string membersAfter = ReadWhole(dir, "Clanovi.dat");
        EXPECT_TRUE(filmsAfter == films || filmsAfter == newFilms);
        EXPECT_TRUE(membersAfter == members || membersAfter == newMembers)
            << "the member file holds " << membersAfter.size() << " bytes";
        // The member file is saved after the film file.
        EXPECT_FALSE(membersAfter == newMembers && filmsAfter == films);
        (membersAfter == members ? old : whole)++;
        if (filmsAfter == newFilms && membersAfter == members) {
            ++between;
            EXPECT_TRUE(std::filesystem::exists(dir.PathOf(".videoklub-journal")));
        }
        // The program works on the folder again, and what the killed save left beside the
        // files is gone after it; the files are those of one end of work or of two.
        EXPECT_EQ(RunInChild([&] { EndTheWork(dir.Path()); }).status, 0);
        EXPECT_EQ(EntriesBesideTheBackups(dir), DataFiles);
        const std::pair<std::string, std::string> now{ReadWhole(dir, "Filmovi.dat"),
                                                      ReadWhole(dir, "Clanovi.dat")};
        EXPECT_TRUE(now == std::pair(newFilms, newMembers) || now == savedTwice);
    }
    RecordProperty("kills", Kills);
    RecordProperty("film_file_new_member_file_old", between);
    RecordProperty("member_file_old", old);
    RecordProperty("member_file_new", whole);
}

// The member file of a full register (32,767 members) has a second name, so the end of work
// writes it in place; the process is killed at points spread over a session's end of work (a
// rental made), from before the first byte is written to past its end. Each next start ends with
// both files whole and in step, holding the rental: a member file written in part is finished from
// the journal, never left with a part of two saves or a size that is no whole number of records.
TEST(SaveFaultsTest, AKilledSaveInPlaceIsFinishedByTheNextStart) {
    constexpr std::size_t Members = FullRegister;
    const std::string films = PreviousFilms();
    const std::string members = PreviousMembers(Members);
    const std::string rent = test::Keys("241<enter>leto na dunavu<enter>n<enter>x83");
    // A session that rents a film and then ends the work, killed `delay` after its end of work
    // began (negative: left to finish); returns how long the end of work ran.
    const auto session = [&](const TemporaryDirectory& dir, std::chrono::microseconds delay) {
        return test::RunKilledAfter(
            [&](const std::function<void()>& begin) {
                test::ScriptedTerminal terminal;
                terminal.Type(rent);
                Console console(terminal);
                Club club(dir.Path());
                ClaimDataFiles(club);
                StartUp(club);
                MainMenu(console, club.films, club.members,
                         [&club] { JournalCommand(club.journal, club.films); });
                begin();
                ShutDown(console, club);
            },
            delay);
    };
    TemporaryDirectory links;
    const auto club = [&](const TemporaryDirectory& dir) {
        WriteClub(dir, films, members);
        ::unlink(links.PathOf("Clanovi.dat").c_str());
        ASSERT_EQ(::link(dir.PathOf("Clanovi.dat").c_str(), links.PathOf("Clanovi.dat").c_str()),
                  0);
    };
    TemporaryDirectory reference;
    club(reference);
    const auto took = session(reference, std::chrono::microseconds(-1));
    ASSERT_EQ(RunInChild([&] { EndTheWork(reference.Path()); }).status, 0);
    const std::pair<std::string, std::string> expected{ReadWhole(reference, "Filmovi.dat"),
                                                       ReadWhole(reference, "Clanovi.dat")};
    ASSERT_EQ(expected.second.size(), members.size());
    ASSERT_NE(expected.second, members);

    constexpr int Kills = 8;
    int torn = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        const auto delay = took * kill * 3 / (2 * (Kills - 1));
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us into the end of work");
        TemporaryDirectory dir;
        club(dir);
        session(dir, delay);
        const std::string membersAfter = ReadWhole(dir, "Clanovi.dat");
        // Neither the old file nor the new one: the kill came in the middle of its write.
        torn += membersAfter != members && membersAfter != expected.second ? 1 : 0;
        EXPECT_EQ(RunInChild([&] { EndTheWork(dir.Path()); }).status, 0);
        EXPECT_EQ(EntriesBesideTheBackups(dir), DataFiles);
        const std::pair<std::string, std::string> now{ReadWhole(dir, "Filmovi.dat"),
                                                      ReadWhole(dir, "Clanovi.dat")};
        EXPECT_TRUE(now == expected) << "the member file holds " << now.second.size() << " bytes";
        // Still the file of both names.
        EXPECT_EQ(ReadWhole(links, "Clanovi.dat"), now.second);
    }
    RecordProperty("kills", Kills);
    RecordProperty("member_file_written_in_part", torn);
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
