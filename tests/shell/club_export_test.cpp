// The export's pieces: a text of the records as a CSV field (glyphs, quoting, the formula
// guard), the rental date, the cards' labels as headings; and garbled records of every kind,
// which come out as printable glyphs only, one line per record.
#include "shell/club_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "films/film_file.h"
#include "members/member_file.h"
#include "shell/csv_text.h"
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

}  // namespace
}  // namespace videoklub
