#include "films/film_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/stops.h"
#include "films/film_table.h"
#include "support/club_builders.h"
#include "support/expect_stop.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::FilmRecordBytes;
using test::FilmRecordFixture;

// The sizes as they stand on disk, independently of the program's format header.
constexpr std::size_t RecordBytes = 340;
constexpr std::size_t Slots = 30;

std::string Concatenated(const std::vector<FilmRecordFixture>& records) {
    std::string bytes;
    for (const FilmRecordFixture& record : records) {
        bytes += FilmRecordBytes(record);
    }
    return bytes;
}

// A film with something in every field; the number makes each one different.
FilmRecordFixture NumberedFilm(int number) {
    FilmRecordFixture film;
    film.title = "FILM " + std::to_string(number);
    film.actors = "Glumac " + std::to_string(number) + ", Glumica " + std::to_string(number);
    film.genre = "ADKST"[number % 5];
    film.status = number % 2 == 0 ? 'S' : 'Z';
    film.catalogueNumber = "K-" + std::to_string(1000 + number);
    return film;
}

std::vector<FilmRecordFixture> NumberedFilms(int count) {
    std::vector<FilmRecordFixture> films;
    for (int number = 1; number <= count; ++number) {
        films.push_back(NumberedFilm(number));
    }
    return films;
}

// The slot as a record of the file would describe it.
void ExpectSlotHolds(const Film& film, const FilmRecordFixture& expected) {
    EXPECT_EQ(GetFilmTitle(film).View(), expected.title);
    EXPECT_EQ(GetFilmActors(film).View(), expected.actors);
    EXPECT_EQ(GetFilmGenre(film), expected.genre);
    EXPECT_EQ(GetFilmStatus(film), expected.status);
    EXPECT_EQ(GetFilmCatalogueNumber(film).View(), expected.catalogueNumber);
}

// ExpectSlotHolds, with failures reported at the line of the test that calls it.
#define EXPECT_SLOT_HOLDS(film, expected)       \
    do {                                        \
        SCOPED_TRACE("the slot asserted here"); \
        ExpectSlotHolds(film, expected);        \
    } while (false)

// Each test has a fresh directory of its own, where the film file lives.
class FilmFileTest : public ::testing::Test {
  protected:
    // A new file each time: emptying the old one in place can make the file system flush it.
    void WriteFilmFile(const std::string& bytes) {
        std::filesystem::remove(dir_.PathOf("Filmovi.dat"));
        dir_.WriteFile("Filmovi.dat", bytes);
    }
    FilmFile Handle() const { return FilmFile(dir_.Path() + "/"); }

    test::TemporaryDirectory dir_;
};

// Loads the file into a table in its start-up state, checks every slot and saves the table.
TEST_F(FilmFileTest, ALoadAndASaveGiveBackEveryRecordAsTheFilmHoldsIt) {
    FilmRecordFixture longCatalogueNumber = NumberedFilm(1);
    longCatalogueNumber.catalogueNumber = std::string(20, 'a') + std::string(20, 'b') + "CUT" +
                                          std::string(17, 'c');  // 60 characters
    FilmRecordFixture catalogueNumberCut = longCatalogueNumber;
    catalogueNumberCut.catalogueNumber.resize(40);

    // A length byte says more than its field holds: the field's width is read, never the
    // bytes of the next field.
    FilmRecordFixture lengthsAboveWidth = NumberedFilm(2);
    lengthsAboveWidth.title = std::string(40, 'T');
    lengthsAboveWidth.titleLength = 41;
    lengthsAboveWidth.actors = std::string(40, 'a');
    lengthsAboveWidth.actorsLength = 255;
    FilmRecordFixture lengthsAsWidth = lengthsAboveWidth;
    lengthsAsWidth.titleLength.reset();
    lengthsAsWidth.actorsLength.reset();

    // Whatever stands behind a string's length is not taken in and comes back as zero bytes,
    // in an empty slot too.
    FilmRecordFixture fillerBehindLengths = NumberedFilm(3);
    fillerBehindLengths.filler = 'z';
    FilmRecordFixture emptySlotWithFiller;
    emptySlotWithFiller.genre = ' ';
    emptySlotWithFiller.status = ' ';
    emptySlotWithFiller.filler = '\x7F';
    FilmRecordFixture noFiller = fillerBehindLengths;
    noFiller.filler = '\0';
    FilmRecordFixture emptySlot = emptySlotWithFiller;
    emptySlot.filler = '\0';

    // Genre and status bytes outside the letters the commands use.
    std::vector<FilmRecordFixture> oddBytes;
    const std::string genres = {' ', '\0', 'a', 'x', '\xFF', 'k'};
    const std::string statuses = {'?', '\xFF', 's', 'z', '\0', 'A'};
    for (std::size_t i = 0; i < genres.size(); ++i) {
        FilmRecordFixture film = NumberedFilm(static_cast<int>(i));
        film.genre = genres[i];
        film.status = statuses[i];
        oddBytes.push_back(film);
    }

    struct Case {
        const char* what;
        std::vector<FilmRecordFixture> file;
        // What the slots hold after the load, and the records the save writes for them; slots
        // not named keep their start-up state of zero bytes.
        std::vector<FilmRecordFixture> slots;
    };
    const std::vector<FilmRecordFixture> thirtyOne = NumberedFilms(31);
    const Case cases[] = {
        {"a file of 0 bytes", {}, {}},
        {"20 records", NumberedFilms(20), NumberedFilms(20)},
        {"31 records: the 31st is not read",
         thirtyOne,
         {thirtyOne.begin(), thirtyOne.begin() + Slots}},
        {"a catalogue number of 60 characters", {longCatalogueNumber}, {catalogueNumberCut}},
        {"length bytes above the width", {lengthsAboveWidth}, {lengthsAsWidth}},
        {"bytes behind the lengths",
         {fillerBehindLengths, emptySlotWithFiller, NumberedFilm(4)},
         {noFiller, emptySlot, NumberedFilm(4)}},
        {"odd genre and status bytes", oddBytes, oddBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFilmFile(Concatenated(c.file));
        FilmFile filmFile = Handle();
        FilmTable table;
        LoadFilms(table, filmFile);

        std::vector<FilmRecordFixture> slots = c.slots;
        slots.resize(Slots);
        for (std::size_t slot = 0; slot < Slots; ++slot) {
            SCOPED_TRACE("slot " + std::to_string(slot + 1));
            EXPECT_SLOT_HOLDS(table[slot], slots[slot]);
        }

        SaveFilms(table, filmFile);
        const std::string saved = dir_.ReadFile("Filmovi.dat");
        ASSERT_EQ(saved.size(), Slots * RecordBytes);
        EXPECT_EQ(saved, Concatenated(slots));
        EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Filmovi.dat"});
    }
}

// A film whose actors were changed to a longer text keeps their first 40 in the file; the
// slots that InsertFilmAtFront initialised are saved with blank genre and status, and nothing
// of the long record before them stands in their bytes.
TEST_F(FilmFileTest, SavingCutsTheActorsToFortyAndWritesInitialisedSlotsWithBlanks) {
    const std::string actors = std::string(40, 'A') + std::string(60, 'B');
    Film film;
    InitFilm(film);
    SetFilmTitle(film, std::string(40, 'N'));
    SetFilmActors(film, actors);
    SetFilmGenre(film, 'S');
    SetFilmStatus(film, 'Z');
    SetFilmCatalogueNumber(film, std::string(40, '9'));
    FilmTable table;
    InsertFilmAtFront(film, table);

    FilmFile filmFile = Handle();
    SaveFilms(table, filmFile);
    FilmRecordFixture first;
    first.title = std::string(40, 'N');
    first.actors = std::string(40, 'A');
    first.genre = 'S';
    first.status = 'Z';
    first.catalogueNumber = std::string(40, '9');
    FilmRecordFixture initialised;
    initialised.genre = ' ';
    initialised.status = ' ';
    std::vector<FilmRecordFixture> records(Slots, initialised);
    records[0] = first;
    EXPECT_EQ(dir_.ReadFile("Filmovi.dat"), Concatenated(records));

    FilmTable loaded;
    LoadFilms(loaded, filmFile);
    EXPECT_SLOT_HOLDS(loaded[0], first);
    EXPECT_EQ(CountFilms(loaded), 1);
}

// Cut anywhere, the file either loads whole records cleanly or ends the program with 100 after
// the whole records before the cut; it never crashes or takes in a part of a record.
TEST_F(FilmFileTest, AFileCutAtEveryLengthLoadsCleanlyOrStopsWithOneHundred) {
    const std::vector<FilmRecordFixture> films = NumberedFilms(2);
    const std::string whole = Concatenated(films);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFilmFile(whole.substr(0, length));
        FilmFile filmFile = Handle();
        FilmTable table;
        const std::size_t wholeRecords = length / RecordBytes;
        if (length % RecordBytes == 0) {
            LoadFilms(table, filmFile);
        } else {
            test::ExpectStop(100, "Runtime error 100 at 0001:0040.",
                             [&] { LoadFilms(table, filmFile); });
        }
        ASSERT_EQ(CountFilms(table), static_cast<std::int16_t>(wholeRecords));
        for (std::size_t slot = 0; slot < wholeRecords; ++slot) {
            EXPECT_SLOT_HOLDS(table[slot], films[slot]);
        }
        // The cut record left nothing in its slot.
        EXPECT_EQ(table[wholeRecords], Film{});
        // The start that finds a journal loads it without a stop, its identity taken of every
        // byte, the cut record's too.
        FilmFile found = Handle();
        FilmTable foundTable;
        EXPECT_EQ(LoadFilmsAsFound(foundTable, found), length % RecordBytes == 0);
        EXPECT_EQ(CountFilms(foundTable), static_cast<std::int16_t>(wholeRecords));
        ASSERT_TRUE(found.LoadedIdentity());
        EXPECT_EQ(ContentsOf(*found.LoadedIdentity()),
                  ContentsOfBytes(
                      std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), length)));
    }
}

// The load takes the identity of the whole file, the bytes behind the 30th record too, which
// it reads but does not keep; so does a load for reading only.
TEST_F(FilmFileTest, TheLoadsIdentityCoversEveryByteOfTheFile) {
    const std::string bytes = Concatenated(NumberedFilms(Slots + 2));
    WriteFilmFile(bytes);
    const FileContents all = ContentsOfBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    for (const FileAccess access : {FileAccess::ReadWrite, FileAccess::ReadOnly}) {
        SCOPED_TRACE(access == FileAccess::ReadWrite ? "read and write" : "read only");
        FilmFile filmFile(dir_.Path() + "/", access);
        FilmTable table;
        LoadFilms(table, filmFile);
        EXPECT_SLOT_HOLDS(table[Slots - 1], NumberedFilm(Slots));
        ASSERT_TRUE(filmFile.LoadedIdentity());
        EXPECT_EQ(ContentsOf(*filmFile.LoadedIdentity()), all);
    }
}

// A file whose length is no whole number of records is refused wherever its cut record lies:
// behind the 30th too, where a save that writes the file in place leaves its mark (one byte
// longer than its records) until it is whole. Whole records behind the 30th are read past.
TEST_F(FilmFileTest, ALengthOfNoWholeNumberOfRecordsIsRefusedBehindTheThirtiethRecordToo) {
    const std::string thirty = Concatenated(NumberedFilms(Slots));
    const struct Case {
        const char* what;
        std::string bytes;
        std::size_t filmsLoaded;
        bool whole;
    } cases[] = {
        {"30 records and the in-place mark", thirty + std::string(1, '\0'), Slots, false},
        {"31 whole records", Concatenated(NumberedFilms(Slots + 1)), Slots, true},
        {"32 records and half a record", Concatenated(NumberedFilms(Slots + 2)) + "half", Slots,
         false},
        {"a record and 100 bytes", thirty.substr(0, RecordBytes + 100), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFilmFile(c.bytes);
        // The program's own load, and that of the export and the check.
        for (const FileAccess access : {FileAccess::ReadWrite, FileAccess::ReadOnly}) {
            FilmFile filmFile(dir_.Path() + "/", access);
            FilmTable table;
            if (c.whole) {
                LoadFilms(table, filmFile);
            } else {
                test::ExpectStop(100, "Runtime error 100 at 0001:0040.",
                                 [&] { LoadFilms(table, filmFile); });
            }
            EXPECT_EQ(CountFilms(table), static_cast<std::int16_t>(c.filmsLoaded));
        }
        // The start that finds a journal: the cut ends only the load, the identity covers
        // every byte.
        FilmFile found = Handle();
        FilmTable table;
        EXPECT_EQ(LoadFilmsAsFound(table, found), c.whole);
        EXPECT_EQ(CountFilms(table), static_cast<std::int16_t>(c.filmsLoaded));
        ASSERT_TRUE(found.LoadedIdentity());
        EXPECT_EQ(ContentsOf(*found.LoadedIdentity()),
                  ContentsOfBytes(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                            c.bytes.size())));
    }
}

// File names are matched without regard to case: the load reads the one file whose name
// matches, and the save writes that same file back instead of making a second one.
TEST_F(FilmFileTest, TheFileIsFoundIgnoringCaseAndSavedUnderTheNameItWasFoundBy) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        // The file holding the film, read and then rewritten; the others stay as they were.
        std::string used;
    };
    const Case cases[] = {
        {"only another case", {"filmovi.DAT"}, "filmovi.DAT"},
        {"the exact name beside another case", {"Filmovi.dat", "filmovi.dat"}, "Filmovi.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryDirectory dir;
        FilmRecordFixture used = NumberedFilm(7);
        FilmRecordFixture other = NumberedFilm(8);
        for (const std::string& name : c.present) {
            dir.WriteFile(name, FilmRecordBytes(name == c.used ? used : other));
        }

        FilmFile filmFile(dir.Path() + "/");
        FilmTable table;
        LoadFilms(table, filmFile);
        EXPECT_EQ(CountFilms(table), 1);
        EXPECT_SLOT_HOLDS(table[0], used);
        SaveFilms(table, filmFile);

        std::vector<FilmRecordFixture> records(Slots);
        records[0] = used;
        EXPECT_EQ(dir.ReadFile(c.used), Concatenated(records));
        for (const std::string& name : c.present) {
            if (name != c.used) {
                EXPECT_EQ(dir.ReadFile(name), FilmRecordBytes(other)) << name;
            }
        }
        std::vector<std::string> expectedEntries = c.present;
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_EQ(dir.Entries(), expectedEntries);
    }
}

}  // namespace
}  // namespace videoklub
