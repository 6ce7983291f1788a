// The export's pieces: a text of the records as a CSV field (glyphs, quoting, the formula
// guard), the rental date, the cards' labels as headings; and garbled records of every kind,
// which come out as printable glyphs only, one line per record.
#include "shell/club_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "films/film_file.h"
#include "members/member_file.h"
#include "shell/csv_text.h"
#include "storage/file_claim.h"
#include "storage/journal_writer.h"
#include "support/club_builders.h"
#include "support/exported_file.h"
#include "support/identify_file.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

TEST(ClubExportTest, ATextFieldIsItsGlyphsQuotedAndGuardedWhereNeeded) {
    struct Case {
        std::string bytes;
        std::string field;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"ZIVOT JE LEP", "ZIVOT JE LEP"},
        {"Pera, Mika", "\"Pera, Mika\""},
        {"Rec \"X\"", "\"Rec \"\"X\"\"\""},
        {"A\rB\nC", "A♪B◙C"},
        {std::string("\x1b[2J\0\x7f", 6), "←[2J ⌂"},
        {"\x82\xe1\xdb", "éß█"},
        {"=1+1", "'=1+1"},
        {"+CMD", "'+CMD"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tX", "'○X"},
        {"\rX", "'♪X"},
        {"=A,B", "\"'=A,B\""},
        {"A=B", "A=B"},
        {" -5", " -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(CsvTextField(c.bytes), c.field);
    }
    EXPECT_EQ(CsvRow({"a", "\"b,c\"", ""}), "a,\"b,c\",\r\n");
}

TEST(ClubExportTest, TheRentalDateIsIsoForARealDateEmptyForNoneAndAsTheCardShowsOtherwise) {
    struct Case {
        RentalDate date;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, ""},
        {{7, 3, 1987}, "1987-03-07"},
        {{31, 12, 2026}, "2026-12-31"},
        {{29, 2, 2024}, "2024-02-29"},
        {{29, 2, 2000}, "2000-02-29"},
        {{29, 2, 2023}, "29/2/2023"},
        {{29, 2, 1900}, "29/2/1900"},
        {{31, 4, 2026}, "31/4/2026"},
        {{1, 13, 2026}, "1/13/2026"},
        {{-1, 5, 2026}, "-1/5/2026"},
        {{5, 5, 0}, "5/5/0"},
        {{0, 0, 1}, "0/0/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExportedDate(c.date), c.text);
    }
}

TEST(ClubExportTest, ACardLabelBecomesItsHeading) {
    EXPECT_EQ(TrimmedLabel(" Naziv filma : "), "Naziv filma");
    EXPECT_EQ(TrimmedLabel(" Clan je iznajmio sledece kasete : "),
              "Clan je iznajmio sledece kasete");
    EXPECT_EQ(TrimmedLabel(" : "), "");
}

// Whatever bytes the records hold, each record is one line of printable glyphs: no byte below
// 32 but the CR LF ending each line, and no 127.
void ExpectPrintableLines(const std::string& csv, std::size_t records) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const auto byte = static_cast<unsigned char>(csv[i]);
        if (byte == '\r') {
            ASSERT_LT(i + 1, csv.size());
            ASSERT_EQ(csv[i + 1], '\n') << "a CR alone at " << i;
            ++lines;
            ++i;
            continue;
        }
        ASSERT_TRUE(byte >= 32 && byte != 127) << "byte " << int{byte} << " at " << i;
    }
    EXPECT_EQ(lines, records + 1);  // and the header
}

TEST(ClubExportTest, GarbledRecordsExportAsPrintableGlyphsOneLineEach) {
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto garbage = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        return bytes;
    };
    test::TemporaryDirectory dir;
    constexpr std::size_t Members = 200;
    dir.WriteFile("Filmovi.dat", garbage(30 * 340));
    dir.WriteFile("Clanovi.dat", garbage(Members * 2590));

    FilmTable films{};
    FilmFile filmFile(dir.Path());
    LoadFilms(films, filmFile);
    std::ostringstream filmCsv;
    WriteFilmsCsv(films, filmCsv);
    std::size_t filled = 0;
    for (const Film& film : films) {
        filled += GetFilmTitle(film).Empty() ? 0 : 1;
    }
    ExpectPrintableLines(filmCsv.str(), filled);

    MemberList members;
    MemberFile memberFile(dir.Path());
    LoadMembers(members, memberFile);
    std::ostringstream memberCsv;
    WriteMembersCsv(members, memberCsv);
    ExpectPrintableLines(memberCsv.str(), Members);
}

// A club of one film and one member, and the session journal of a program at its end of work:
// with the new contents of the files it writes in place, as the end of work puts them there
// before it overwrites the first byte.
void WriteClub(const test::TemporaryDirectory& dir, const std::string& name) {
    dir.WriteFile("Filmovi.dat", test::FilmOnTheShelfRecord());
    dir.WriteFile("Clanovi.dat", test::MemberRecordImage().Name(name).Card(7).Status('D').Bytes());
}

void WriteEndOfWorkJournal(const test::TemporaryDirectory& dir,
                           const std::vector<std::uint8_t>& writtenInPlace) {
    SessionJournal journal(dir.Path());
    journal.Begin(*IdentifyFile(dir.PathOf("Filmovi.dat")),
                  *IdentifyFile(dir.PathOf("Clanovi.dat")));
    for (const std::uint8_t id : writtenInPlace) {
        const std::vector<std::uint8_t> contents = {id, 0, 0, 0};
        ASSERT_TRUE(journal.Append(JournalEntryKind::Contents, contents));
    }
    ASSERT_TRUE(journal.Append(JournalEntryKind::EndOfWork, EncodeEndOfWork({})));
}

using test::Export;
using test::Exported;

// A save that writes a file in place and was cut short (no program at work in the folder) may
// have left it part old, part new: that file is not exported, and the next start finishes
// the save. A file the journal does not mark is exported as it stands.
TEST(ClubExportTest, AFileASaveInPlaceWasCutShortInIsNotExported) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> writtenInPlace;
        bool filmsWhole;
        bool membersWhole;
    };
    const Case cases[] = {
        {"both files replaced", {}, true, true},
        {"the member file written in place", {MemberContentsId}, true, false},
        {"the film file written in place", {FilmContentsId}, false, true},
        {"both written in place", {FilmContentsId, MemberContentsId}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory dir;
        WriteClub(dir, "Ana Anic");
        WriteEndOfWorkJournal(dir, c.writtenInPlace);
        for (const auto& [films, whole] :
             {std::pair{true, c.filmsWhole}, {false, c.membersWhole}}) {
            SCOPED_TRACE(films ? "films" : "members");
            const std::string file = dir.PathOf(films ? "Filmovi.dat" : "Clanovi.dat");
            const Exported exported = Export(dir.Path(), films);
            if (whole) {
                EXPECT_EQ(exported.status, 0);
                EXPECT_EQ(exported.error, "");
                EXPECT_NE(exported.csv.find(films ? "TIHA NOC" : "Ana Anic"), std::string::npos);
            } else {
                EXPECT_EQ(exported.status, SaveUnderWayStatus);
                EXPECT_EQ(exported.csv, "");
                EXPECT_EQ(exported.error, "videoklub: a save that writes " + file +
                                              " in place was cut short, and the file may be part "
                                              "old, part new; start the program once to finish "
                                              "that save, then export\n");
            }
        }
    }
}

// The journal lies in the folder of the member file's name, also where the name is a link into
// another folder: each folder keeps its own, and one beside the link's target is another
// folder's.
TEST(ClubExportTest, TheJournalIsFoundInTheFolderOfTheMemberFilesName) {
    test::TemporaryDirectory dir;
    test::TemporaryDirectory elsewhere;
    WriteClub(elsewhere, "Ana Anic");
    WriteEndOfWorkJournal(elsewhere, {MemberContentsId});
    dir.WriteFile("Filmovi.dat", elsewhere.ReadFile("Filmovi.dat"));
    ASSERT_EQ(::symlink(elsewhere.PathOf("Clanovi.dat").c_str(), dir.PathOf("Clanovi.dat").c_str()),
              0);
    EXPECT_EQ(Export(dir.Path(), false).status, 0);
    ASSERT_EQ(::unlink(elsewhere.PathOf(".videoklub-journal").c_str()), 0);
    WriteEndOfWorkJournal(dir, {MemberContentsId});
    const Exported linked = Export(dir.Path(), false);
    EXPECT_EQ(linked.status, SaveUnderWayStatus);
    EXPECT_EQ(linked.csv, "");
    EXPECT_EQ(Export(dir.Path(), true).status, 0);
}

// While the program at work in the folder writes the member file in place, the export waits
// for the save to end and exports the saved file; a save that does not end within a few
// seconds gets a line and the status, and nothing exported.
TEST(ClubExportTest, AFileBeingWrittenInPlaceIsExportedOnceTheSaveIsOver) {
    test::TemporaryDirectory dir;
    WriteClub(dir, "Ana Anic");
    FileClaim claim(2);
    claim.Take(dir.PathOf("Clanovi.dat"));
    WriteEndOfWorkJournal(dir, {MemberContentsId});

    const Exported unfinished = Export(dir.Path(), false);
    EXPECT_EQ(unfinished.status, SaveUnderWayStatus);
    EXPECT_EQ(unfinished.csv, "");
    EXPECT_EQ(unfinished.error,
              "videoklub: the program is at work in this folder; exporting the files as it last "
              "saved them\nvideoklub: " +
                  dir.PathOf("Clanovi.dat") +
                  " is being saved and changed while it was read; export again once the save is "
                  "over\n");

    // The save ends while the export waits: the file whole, then the journal gone.
    std::thread save([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dir.WriteFile("Clanovi.dat",
                      test::MemberRecordImage().Name("Boris Boric").Card(7).Status('D').Bytes());
        EXPECT_EQ(::unlink(dir.PathOf(std::string(JournalFileName)).c_str()), 0);
    });
    const Exported waited = Export(dir.Path(), false);
    save.join();
    EXPECT_EQ(waited.status, 0) << waited.error;
    EXPECT_NE(waited.csv.find("Boris Boric"), std::string::npos);
    EXPECT_EQ(waited.csv.find("Ana Anic"), std::string::npos);
}

// Where no journal can be kept, a save in place marks the file itself (one byte longer than
// its records until it is whole). Beside the program at work such a file is waited for, as one
// the journal marks, and exported once the save is over; with no program at work it was cut
// short, and it is refused at once as the start refuses it.
TEST(ClubExportTest, AFileThatEndsInsideARecordIsWaitedForOnlyBesideAProgramAtWork) {
    test::TemporaryDirectory dir;
    WriteClub(dir, "Ana Anic");
    const std::string marked = dir.ReadFile("Clanovi.dat") + std::string(1, '\0');
    dir.WriteFile("Clanovi.dat", marked);
    const std::string file = dir.PathOf("Clanovi.dat");

    const Exported cut = Export(dir.Path(), false);
    EXPECT_EQ(cut.status, 100);
    EXPECT_EQ(cut.csv, "");
    EXPECT_EQ(cut.error, "Runtime error 100 at 0002:0040.\nvideoklub: cannot read " + file +
                             ": it ends inside a record\n");

    FileClaim claim(2);
    claim.Take(file);
    const Exported unfinished = Export(dir.Path(), false);
    EXPECT_EQ(unfinished.status, SaveUnderWayStatus);
    EXPECT_EQ(unfinished.csv, "");
    EXPECT_NE(unfinished.error.find("videoklub: " + file +
                                    " is being saved and changed while it was read; export "
                                    "again once the save is over\n"),
              std::string::npos)
        << unfinished.error;

    // The save ends while the export waits, as a save in place ends: the new record written
    // over the old one while the file still ends inside a record, then the file cut to its new
    // length. (Written anew by name instead, the file would be empty for a moment, a whole
    // file of no members.)
    std::thread save([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string record =
            test::MemberRecordImage().Name("Boris Boric").Card(7).Status('D').Bytes();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, record.data(), record.size(), 0),
                  static_cast<ssize_t>(record.size()));
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(record.size())), 0);
        ::close(fd);
    });
    const Exported waited = Export(dir.Path(), false);
    save.join();
    EXPECT_EQ(waited.status, 0) << waited.error;
    EXPECT_NE(waited.csv.find("Boris Boric"), std::string::npos) << waited.csv;
}

// A write while the file is read moves its stamp: the file is read again, and what counts is
// what the read after it found. A file that changes at every read is not taken.
TEST(ClubExportTest, AFileThatChangedWhileItWasReadIsReadAgain) {
    for (const bool changesEveryTime : {false, true}) {
        SCOPED_TRACE(changesEveryTime ? "changes every time" : "changes once");
        test::TemporaryDirectory dir;
        WriteClub(dir, "Ana Anic");
        const std::string file = dir.PathOf("Clanovi.dat");
        const std::string record = dir.ReadFile("Clanovi.dat");
        int reads = 0;
        std::string read;
        // The size moves whatever the file system's clock: a record more at each change.
        const auto load = [&] {
            ++reads;
            read = dir.ReadFile("Clanovi.dat");
            if (reads == 1 || changesEveryTime) {
                dir.WriteFile("Clanovi.dat", read + record);
            }
        };
        std::ostringstream error;
        int status = 0;
        const bool whole = LoadedWhole(dir.Path(), file, MemberContentsId, load, error, status);
        if (changesEveryTime) {
            EXPECT_FALSE(whole);
            EXPECT_EQ(status, SaveUnderWayStatus);
            EXPECT_GT(reads, 2);
            EXPECT_EQ(error.str(), "videoklub: " + file +
                                       " is being saved and changed while it was read; export "
                                       "again once the save is over\n");
        } else {
            EXPECT_TRUE(whole);
            EXPECT_EQ(reads, 2);
            EXPECT_EQ(read, record + record);
            EXPECT_EQ(error.str(), "");
        }
    }
}

std::string ManyMembers(const std::string& prefix, int count) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
        bytes += test::MemberRecordImage()
                     .Name(prefix + std::to_string(k))
                     .Card(static_cast<std::int16_t>(k))
                     .Status('D')
                     .Bytes();
    }
    return bytes;
}

// Beside a program that saves the member file in place again and again (as the end of work
// does: the journal's mark first, the file written over a piece at a time and cut to its
// length, the mark gone once it is saved), every export is one of the two files the saves
// write, whole, or the line that the file could not be read whole: never part of each.
TEST(ClubExportTest, AnExportBesideSavesInPlaceIsAlwaysOneWholeFile) {
    test::TemporaryDirectory dir;
    WriteClub(dir, "Ana Anic");
    const std::string saves[2] = {ManyMembers("Clan A ", 600), ManyMembers("Clan B ", 500)};
    std::string wholeCsv[2];
    for (int k = 0; k < 2; ++k) {
        test::TemporaryDirectory alone;
        alone.WriteFile("Clanovi.dat", saves[k]);
        wholeCsv[k] = Export(alone.Path(), false).csv;
        ASSERT_NE(wholeCsv[k], "");
    }
    dir.WriteFile("Clanovi.dat", saves[0]);
    const std::string memberFile = dir.PathOf("Clanovi.dat");

    const pid_t test = ::getpid();
    const pid_t saver = ::fork();
    if (saver == 0) {
        FileClaim claim(2);
        claim.Take(memberFile);
        // A piece at a time, with a pause between pieces, as a slow disk takes them.
        constexpr std::size_t Piece = 16 * 1024;
        // Killed by the test; on its own, it ends with the test or after a minute.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int round = 1; ::getppid() == test && std::chrono::steady_clock::now() < giveUp;
             ++round) {
            const std::string& bytes = saves[round % 2];
            {
                SessionJournal journal(dir.Path());
                journal.Begin(*IdentifyFile(dir.PathOf("Filmovi.dat")), *IdentifyFile(memberFile));
                const std::vector<std::uint8_t> mark = {MemberContentsId};
                journal.Append(JournalEntryKind::Contents, mark);
                const int fd = ::open(memberFile.c_str(), O_WRONLY | O_CLOEXEC);
                for (std::size_t at = 0; at < bytes.size(); at += Piece) {
                    const std::size_t size = std::min(Piece, bytes.size() - at);
                    if (::pwrite(fd, bytes.data() + at, size, static_cast<off_t>(at)) !=
                        static_cast<ssize_t>(size)) {
                        ::_exit(1);
                    }
                    ::usleep(100);
                }
                if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
                    ::_exit(1);
                }
                ::close(fd);
                ::unlink(journal.Path().c_str());
            }
            // Between two ends of work, longer than any file system clock's step.
            ::usleep(20000);
        }
        ::_exit(0);
    }
    ASSERT_GT(saver, 0);

    int taken = 0;
    int refused = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        const Exported exported = Export(dir.Path(), false);
        if (exported.status == SaveUnderWayStatus) {
            ++refused;
            EXPECT_EQ(exported.csv, "");
        } else {
            EXPECT_EQ(exported.status, 0) << exported.error;
            EXPECT_TRUE(exported.csv == wholeCsv[0] || exported.csv == wholeCsv[1])
                << "export " << attempt << " is neither save's file";
            ++taken;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 7 % 23));
    }
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    std::printf("beside the saves: %d exported, %d refused\n", taken, refused);
}

}  // namespace
}  // namespace videoklub
