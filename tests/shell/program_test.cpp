#include "shell/program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/stops.h"
#include "support/address_space.h"
#include "support/child_process.h"
#include "support/club_builders.h"
#include "support/console_frame.h"
#include "support/expect_stop.h"
#include "support/scripted_terminal.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::CurrentAddressSpace;

using test::Cp437;
using test::FilmRecordBytes;
using test::FilmRecordFixture;
using test::RowText;
using test::RunInChild;
using test::ScriptedTerminal;
using test::TextAt;

constexpr std::size_t FilmRecordBytesOnDisk = 340;
constexpr std::size_t FilmSlots = 30;
constexpr std::size_t MemberRecordBytesOnDisk = 2590;

const std::string FarewellLine =
    "********** Pelkrovinic Zormi 57/86 : VIDI, VIDI  PA OVO RADI !!!!!! **********";

// One member record with something in every field and bytes behind the name's length that a
// save turns into zeros, so a member file that was written again can be told from one that
// was left alone.
std::string UntidyMemberRecord() {
    std::string record(MemberRecordBytesOnDisk, '\0');
    const std::string name = "Ana Anic";
    record[0] = static_cast<char>(name.size());
    record.replace(1, name.size(), name);
    record[1 + name.size()] = 'x';  // behind the name's length
    record[21] = 7;                 // card number 7
    record[2589] = 'D';
    return record;
}

bool IsMainMenu(const ScreenImage& screen) {
    return TextAt(screen, 18, 8, 43) == Cp437("║     V I D E O   K L U B  \"Z O R M I\"    ║");
}

// Each test runs on a fresh data folder of its own.
class ProgramTest : public ::testing::Test {
  protected:
    void RemoveDataFiles() {
        std::filesystem::remove(dir_.PathOf("Filmovi.dat"));
        std::filesystem::remove(dir_.PathOf("Clanovi.dat"));
    }

    test::TemporaryDirectory dir_;
};

TEST_F(ProgramTest, EndingTheWorkRewritesBothFilesAndLeavesOnlyTheFarewellLine) {
    dir_.WriteFile("Filmovi.dat", "");
    dir_.WriteFile("Clanovi.dat", "");
    ScriptedTerminal terminal;
    Console console(terminal);
    terminal.Type("3");
    test::RunProgramOn(console, dir_.Path());

    EXPECT_TRUE(terminal.ScriptDone());
    ASSERT_EQ(terminal.shown.size(), 1u);
    EXPECT_TRUE(IsMainMenu(terminal.shown[0]));

    // Thirty empty slots, all zero bytes; no member.
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), std::string(FilmSlots * FilmRecordBytesOnDisk, '\0'));
    EXPECT_EQ(dir_.ReadFile("Clanovi.dat"), "");
    // Beside them only the folder of the day's backups, with the files as they were.
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat", "Kopije"}));
    EXPECT_EQ(dir_.EntriesOf(dir_.PathOf("Kopije/2026-12-22")),
              (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
    EXPECT_EQ(dir_.ReadFile("Kopije/2026-12-22/Filmovi.dat"), "");

    const ScreenImage& screen = console.Screen();
    ASSERT_EQ(FarewellLine.size(), 78u);
    EXPECT_EQ(RowText(screen, 1), FarewellLine + "  ");
    for (int row = 2; row <= ScreenRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(RowText(screen, row), std::string(ScreenColumns, ' '));
    }
    for (const Cell& cell : screen.cells) {
        ASSERT_EQ(cell.attribute, MakeAttribute(15, 1));
    }
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 2);
}

// A terminal on which a break is pending from the start (as when the operator presses Ctrl-C
// right after key 3).
class BreakPendingTerminal : public ScriptedTerminal {
  public:
    bool BreakPending() override { return true; }
};

TEST_F(ProgramTest, ABreakPendingAtTheEndOfWorkWaitsForBothSavesAndTheFarewellLine) {
    dir_.WriteFile("Filmovi.dat", "");
    dir_.WriteFile("Clanovi.dat", UntidyMemberRecord());
    Club club(dir_.Path());
    ClaimDataFiles(club);
    StartUp(club);
    BreakPendingTerminal terminal;
    Console console(terminal);
    ShutDown(console, club);

    // Both files written again (the member record tidied), the farewell line on row 1, no "^C".
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), std::string(FilmSlots * FilmRecordBytesOnDisk, '\0'));
    std::string tidy = UntidyMemberRecord();
    tidy[1 + std::string("Ana Anic").size()] = '\0';
    EXPECT_EQ(dir_.ReadFile("Clanovi.dat"), tidy);
    EXPECT_EQ(RowText(console.Screen(), 1), FarewellLine + "  ");
    EXPECT_EQ(RowText(console.Screen(), 2), std::string(ScreenColumns, ' '));
}

TEST_F(ProgramTest, AMissingDataFileStopsWithTwoBeforeAnyScreenAndCreatesNothing) {
    FilmRecordFixture first;
    first.title = "KO TO TAMO PEVA";
    first.genre = 'K';
    first.status = 'S';
    FilmRecordFixture second;
    second.title = "MARATONCI";
    second.genre = 'K';
    second.status = 'Z';
    const std::string twoFilms = FilmRecordBytes(first) + FilmRecordBytes(second);
    struct Case {
        const char* name;
        bool filmFile;
        bool memberFile;
        std::string report;
    };
    // The film file is loaded first, so with both missing it is the one reported.
    const Case cases[] = {
        {"film file missing", false, true, "Runtime error 002 at 0001:0010."},
        {"member file missing", true, false, "Runtime error 002 at 0002:0010."},
        {"both missing", false, false, "Runtime error 002 at 0001:0010."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveDataFiles();
        std::vector<std::string> present;
        if (c.memberFile) {
            dir_.WriteFile("Clanovi.dat", UntidyMemberRecord());
            present.push_back("Clanovi.dat");
        }
        if (c.filmFile) {
            dir_.WriteFile("Filmovi.dat", twoFilms);
            present.push_back("Filmovi.dat");
        }
        ScriptedTerminal terminal;
        Console console(terminal);
        terminal.Type("3");
        test::ExpectStop(2, c.report, [&] { test::RunProgramOn(console, dir_.Path()); });
        EXPECT_TRUE(terminal.shown.empty());
        EXPECT_TRUE(console.Screen() == ScreenImage{}) << "something was drawn";
        EXPECT_EQ(dir_.Entries(), present);
        if (c.memberFile) {
            EXPECT_EQ(dir_.ReadFile("Clanovi.dat"), UntidyMemberRecord());
        }
        if (c.filmFile) {
            EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), twoFilms);
        }
    }
}

TEST_F(ProgramTest, ABreakAtTheMainMenuSavesNothing) {
    dir_.WriteFile("Filmovi.dat", "");
    dir_.WriteFile("Clanovi.dat", UntidyMemberRecord());
    ScriptedTerminal terminal;
    Console console(terminal);
    terminal.Type("1").Break().Type("73");
    test::ExpectStop(255, "", [&] { test::RunProgramOn(console, dir_.Path()); });
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), "");
    EXPECT_EQ(dir_.ReadFile("Clanovi.dat"), UntidyMemberRecord());
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
}

// The stop's report line, and then, after a "|", row 1 of the screen as the program left it.
std::string ReportAndFirstRow(const ProgramStop& stop, const Console& console) {
    return stop.report + "|" + RowText(console.Screen(), 1);
}

TEST_F(ProgramTest, AFailedFilmSaveLeavesTheMemberFileUnwrittenAndShowsNoFarewell) {
    dir_.WriteFile("Filmovi.dat", "");
    dir_.WriteFile("Clanovi.dat", UntidyMemberRecord());
    ScriptedTerminal terminal;
    Console console(terminal);
    terminal.Type("3");
    // A file size limit, in a child process of its own, that a whole member file would pass
    // but the thirty film records would not.
    const test::ChildOutcome outcome = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = 2 * MemberRecordBytesOnDisk;
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        try {
            test::RunProgramOn(console, dir_.Path());
        } catch (const ProgramStop& stop) {
            throw ProgramStop{stop.status, ReportAndFirstRow(stop, console), false};
        }
    });
    EXPECT_EQ(outcome.status, 101);
    // The save knows its size, so it is refused when the film file is to be created, before
    // anything is written. Row 1 is still the blank top row of the main menu.
    EXPECT_EQ(outcome.report, "Runtime error 101 at 0001:0020.|" + std::string(ScreenColumns, ' '));
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), "");
    EXPECT_EQ(dir_.ReadFile("Clanovi.dat"), UntidyMemberRecord());
    // The session's journal stays for the next start, which saves what this one could not.
    EXPECT_EQ(dir_.Entries(),
              (std::vector<std::string>{".videoklub-journal", "Clanovi.dat", "Filmovi.dat"}));
}

TEST_F(ProgramTest, AMemberFileLargerThanTheHeapEndsTheStartUpThroughTheHeapStop) {
#ifdef VIDEOKLUB_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's allocator does not hand back a failed allocation";
#else
    // Far more empty member records than the heap, held to a little more than the process
    // has now, can take; the file takes no room on the disk.
    constexpr rlim_t Headroom = 16 << 20;
    constexpr std::uintmax_t Records = 4 * Headroom / MemberRecordBytesOnDisk;
    dir_.WriteFile("Filmovi.dat", "");
    dir_.WriteFile("Clanovi.dat", "");
    std::filesystem::resize_file(dir_.PathOf("Clanovi.dat"), Records * MemberRecordBytesOnDisk);
    ScriptedTerminal terminal;
    Console console(terminal);
    terminal.Type("3");
    const test::ChildOutcome outcome = RunInChild([&] {
        // A few small blocks freed beforehand, so the report line still finds memory.
        std::vector<std::string*> spare;
        for (int i = 0; i < 8; ++i) {
            spare.push_back(new std::string(40, 'x'));
        }
        for (std::string* s : spare) {
            delete s;
        }
        const rlimit addressSpace{CurrentAddressSpace() + Headroom, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        try {
            test::RunProgramOn(console, dir_.Path());
        } catch (const ProgramStop& stop) {
            // The nodes went back to the heap as the stop left the program.
            throw ProgramStop{stop.status,
                              stop.report + "|" + std::to_string(terminal.shown.size()), false};
        }
    });
    EXPECT_EQ(outcome.status, HeapStopNumber);
    EXPECT_TRUE(std::regex_match(outcome.report,
                                 std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\\|0")))
        << outcome.report;
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), "");
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"Clanovi.dat", "Filmovi.dat"}));
#endif
}

// Bytes from a fixed seed, the same on every run.
std::string RandomBytes(std::mt19937& engine, std::size_t count) {
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

std::size_t LengthAt(const std::string& record, std::size_t at, std::size_t width) {
    return std::min<std::size_t>(static_cast<unsigned char>(record[at]), width);
}

// A film record as the program writes it back after loading `raw`: each text read up to its
// field's width (a catalogue number then kept to its first 40), genre and status as they were.
std::string FilmRecordAfterSave(const std::string& raw) {
    FilmRecordFixture film;
    film.title = raw.substr(1, LengthAt(raw, 0, 40));
    film.actors = raw.substr(42, LengthAt(raw, 41, 40));
    film.genre = raw[82];
    film.status = raw[83];
    film.catalogueNumber = raw.substr(85, LengthAt(raw, 84, 40));
    return FilmRecordBytes(film);
}

// A member record as the program writes it back after loading `raw`: the name read up to 20
// characters, zeros behind the name's and every title's length, the rest as it was.
std::string MemberRecordAfterSave(const std::string& raw) {
    std::string record(MemberRecordBytesOnDisk, '\0');
    auto copyString = [&](std::size_t at, std::size_t width) {
        const std::size_t length = LengthAt(raw, at, width);
        record[at] = static_cast<char>(length);
        record.replace(at + 1, length, raw.substr(at + 1, length));
    };
    copyString(0, 20);
    record.replace(21, 2, raw.substr(21, 2));  // card number
    for (std::size_t slot = 0; slot < 10; ++slot) {
        copyString(23 + 256 * slot, 255);
    }
    record.replace(2583, 7, raw.substr(2583, 7));  // day, month, year, status
    return record;
}

TEST_F(ProgramTest, DataFilesOfRandomBytesLoadAndSaveAsWellFormedRecords) {
    struct Case {
        std::uint32_t seed;
        std::size_t films;
        std::size_t members;
    };
    // 33 films: the records behind the 30th are not read.
    const Case cases[] = {{20261222, 7, 3}, {86, 33, 1}, {57, 30, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 engine(c.seed);
        std::vector<std::string> films;
        std::vector<std::string> members;
        std::string filmFile;
        std::string memberFile;
        for (std::size_t i = 0; i < c.films; ++i) {
            films.push_back(RandomBytes(engine, FilmRecordBytesOnDisk));
            filmFile += films.back();
        }
        for (std::size_t i = 0; i < c.members; ++i) {
            members.push_back(RandomBytes(engine, MemberRecordBytesOnDisk));
            memberFile += members.back();
        }
        RemoveDataFiles();
        dir_.WriteFile("Filmovi.dat", filmFile);
        dir_.WriteFile("Clanovi.dat", memberFile);

        ScriptedTerminal terminal;
        Console console(terminal);
        terminal.Type("3");
        test::RunProgramOn(console, dir_.Path());

        const std::string savedFilms = dir_.ReadFile("Filmovi.dat");
        ASSERT_EQ(savedFilms.size(), FilmSlots * FilmRecordBytesOnDisk);
        for (std::size_t slot = 0; slot < FilmSlots; ++slot) {
            SCOPED_TRACE("film slot " + std::to_string(slot + 1));
            const std::string expected = slot < films.size()
                                             ? FilmRecordAfterSave(films[slot])
                                             : std::string(FilmRecordBytesOnDisk, '\0');
            EXPECT_EQ(savedFilms.substr(slot * FilmRecordBytesOnDisk, FilmRecordBytesOnDisk),
                      expected);
        }
        // The member read last is the head of the list and is written first.
        const std::string savedMembers = dir_.ReadFile("Clanovi.dat");
        ASSERT_EQ(savedMembers.size(), members.size() * MemberRecordBytesOnDisk);
        for (std::size_t i = 0; i < members.size(); ++i) {
            SCOPED_TRACE("member record " + std::to_string(i + 1));
            EXPECT_EQ(savedMembers.substr(i * MemberRecordBytesOnDisk, MemberRecordBytesOnDisk),
                      MemberRecordAfterSave(members[members.size() - 1 - i]));
        }
    }
}

}  // namespace
}  // namespace videoklub
