// The film file from arbitrary bytes: a load takes what a careful reader would take from them
// (or stops with 100 at a cut record), the save that follows writes 30 well-formed records, and
// a load of what was saved gives the same table, which saves to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stops.h"
#include "films/film_file.h"
#include "films/film_file_format.h"
#include "fuzz_folder.h"
#include "storage/data_file_names.h"
#include "support/club_invariants.h"

namespace videoklub::fuzz {
namespace {

// Reads a length-prefixed string: the byte at offset holds the length and the characters start one
// byte later. The result is the shortest of that length, the field's width and what the table
// keeps, so a length byte of 255 with width 40 and kept 30 gives 30 characters.
std::string_view StringField(std::string_view record, std::size_t offset, std::size_t width,
                             std::size_t kept) {
    // The cast matters where char is signed: a byte of 0xC8 must read as 200, not as a negative
    // number that turns into a huge size_t.
    const std::size_t length = static_cast<std::uint8_t>(record[offset]);
    return record.substr(offset + 1, std::min({length, width, kept}));
}

// The slot as the input's record says it should load.
void ExpectLoaded(std::string_view record, const Film& film, std::size_t slot) {
    const std::string where = " of slot " + std::to_string(slot + 1);
    if (GetFilmTitle(film).View() !=
        StringField(record, FilmTitleLengthOffset, FilmTitleWidth, FilmTitleWidth)) {
        Fail("title" + where);
    }
    if (GetFilmActors(film).View() !=
        StringField(record, FilmActorsLengthOffset, FilmActorsWidth, FilmActorsWidth)) {
        Fail("actors" + where);
    }
    // Genre and status are compared as raw bytes, so whatever value the input holds must come
    // through the load unchanged.
    if (GetFilmGenre(film) != record[FilmGenreOffset] ||
        GetFilmStatus(film) != record[FilmStatusOffset]) {
        Fail("genre or status" + where);
    }
    // The catalogue number is cut to the title's width as well as its own, so characters past the
    // smaller of the two must not reach the table.
    if (GetFilmCatalogueNumber(film).View() != StringField(record, FilmCatalogueNumberLengthOffset,
                                                           FilmCatalogueNumberWidth,
                                                           FilmTitleWidth)) {
        Fail("catalogue number" + where);
    }
}

// Every length within what a save may write, and nothing but zero bytes behind it.
void ExpectWellFormed(std::string_view saved) {
    // Checked first because Fail does not return: the loop below can then count on whole records.
    if (saved.size() != FilmRecordSize * FilmTableSize) {
        Fail("a saved film file of " + std::to_string(saved.size()) + " bytes");
    }
    struct Field {
        std::size_t offset, width, most;
    };
    const Field fields[] = {
        {FilmTitleLengthOffset, FilmTitleWidth, FilmTitleWidth},
        {FilmActorsLengthOffset, FilmActorsWidth, FilmActorsWidth},
        {FilmCatalogueNumberLengthOffset, FilmCatalogueNumberWidth, FilmTitleWidth}};
    for (std::size_t at = 0; at < saved.size(); at += FilmRecordSize) {
        const std::string_view record = saved.substr(at, FilmRecordSize);
        for (const Field& field : fields) {
            const std::size_t length = static_cast<std::uint8_t>(record[field.offset]);
            if (length > field.most) {
                Fail("a saved length byte of " + std::to_string(length));
            }
            // Starts at the first unused character: length 3 in a width of 5 checks the bytes at
            // offset + 4 and offset + 5.
            for (std::size_t i = length; i < field.width; ++i) {
                if (record[field.offset + 1 + i] != '\0') {
                    Fail("a byte behind a saved string's length");
                }
            }
        }
    }
}

}  // namespace
}  // namespace videoklub::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace videoklub;
    using namespace videoklub::fuzz;
    const FuzzFolder& folder = TheFuzzFolder();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    folder.Write(FilmFileName, input);

    const std::size_t whole = size / FilmRecordSize;
    // A cut record stops the load wherever it lies, behind the 30th record too.
    const bool cutRecordRead = size % FilmRecordSize != 0;
    FilmTable table{};
    FilmFile file(folder.Path());
    try {
        LoadFilms(table, file);
    } catch (const ProgramStop& stop) {
        if (!cutRecordRead || stop.status != ShortReadError) {
            Fail("the load stopped with " + std::to_string(stop.status));
        }
        return 0;
    }
    if (cutRecordRead) {
        Fail("a cut record loaded without the stop");
    }
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        if (slot < whole) {
            ExpectLoaded(input.substr(slot * FilmRecordSize, FilmRecordSize), table[slot], slot);
        } else if (!GetFilmTitle(table[slot]).Empty() || GetFilmGenre(table[slot]) != '\0') {
            Fail("a slot behind the file's records is not as it started");
        }
    }

    SaveFilms(table, file);
    const std::string saved = folder.Read(FilmFileName);
    ExpectWellFormed(saved);
    FilmTable again{};
    FilmFile reread(folder.Path());
    LoadFilms(again, reread);
    if (test::DescribeFilms(again) != test::DescribeFilms(table)) {
        Fail("the saved file loads as another table");
    }
    SaveFilms(again, reread);
    if (folder.Read(FilmFileName) != saved) {
        Fail("the table loaded back saves to other bytes");
    }
    return 0;
}
