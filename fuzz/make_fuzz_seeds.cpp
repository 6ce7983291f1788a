// Writes the seed corpora of the fuzz targets, each input made by the program's own code:
// film and member files written by its saves (the demo club, a full table, a few members and
// their cut forms), key bytes as the terminals send them, and operator steering bytes.
//     make_fuzz_seeds DIRECTORY   (makes DIRECTORY/film_file, member_file, key_decoder, program)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/keys.h"
#include "films/film_file.h"
#include "films/film_file_format.h"
#include "fuzz_folder.h"
#include "members/member_file.h"
#include "members/member_file_format.h"
#include "shell/demo_club.h"
#include "shell/program.h"
#include "storage/data_file_names.h"
#include "terminal/glyph_table.h"

namespace videoklub::fuzz {
namespace {

// Binary mode keeps line ends byte for byte, and an existing seed of the same name is replaced, so
// the tool can run again on the same directory.
void WriteSeed(const std::filesystem::path& folder, const std::string& name,
               const std::string& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One, two or three bytes, which is enough up to U+FFFF: U+00E9 gives C3 A9 and U+2502 gives E2 94
// 82.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

void FileSeeds(const std::filesystem::path& out) {
    const FuzzFolder& folder = TheFuzzFolder();
    if (WriteDemoClub(folder.Path()) != DemoClubResult::Written) {
        std::fprintf(stderr, "cannot write the demo club\n");
        std::exit(1);
    }
    const std::string demoFilms = folder.Read(FilmFileName);
    const std::string demoMembers = folder.Read(MemberFileName);
    WriteSeed(out / "film_file", "demo", demoFilms);
    WriteSeed(out / "film_file", "empty", "");
    WriteSeed(out / "film_file", "one_and_a_cut", demoFilms.substr(0, FilmRecordSize + 100));
    WriteSeed(out / "film_file", "thirty_one", demoFilms + demoFilms.substr(0, FilmRecordSize));
    // The length a save in place gives the file until it is whole.
    WriteSeed(out / "film_file", "thirty_and_a_byte", demoFilms + std::string(1, '\0'));

    // A full table through the program's own save.
    Club club(folder.Path());
    StartUp(club);
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        Film film;
        InitFilm(film);
        SetFilmTitle(film, "FILM " + std::to_string(slot + 1));
        SetFilmActors(film, std::string(40, 'a' + static_cast<char>(slot % 26)));
        SetFilmGenre(film, "ADKST"[slot % 5]);
        SetFilmStatus(film, slot % 3 == 0 ? FilmStatus::RentedOut : FilmStatus::OnShelf);
        SetFilmCatalogueNumber(film, std::string(40, '0' + static_cast<char>(slot % 10)));
        club.films[slot] = film;
    }
    SaveFilms(club.films, club.filmFile);
    WriteSeed(out / "film_file", "full", folder.Read(FilmFileName));

    WriteSeed(out / "member_file", "demo", demoMembers);
    WriteSeed(out / "member_file", "empty", "");
    WriteSeed(out / "member_file", "two_and_a_cut",
              demoMembers.substr(0, 2 * MemberRecordSize + 100));
}

std::string EscapeBeforeEveryPrintable() {
    std::string bytes;
    for (char c = ' '; c <= '~'; ++c) {
        bytes += '\x1b';
        bytes += c;
    }
    return bytes;
}

void KeySeeds(const std::filesystem::path& out) {
    // The first two bytes choose the encoding and how the rest is cut.
    const std::vector<std::string> sequences = {
        "\x1b[A\x1b[B\x1b[C\x1b[D", "\x1bOA\x1bOP\x1bOQ", "\x1b[1;5A\x1b[15~\x1b[24~",
        "\x1b[[A\x1b[[E", "\x1b]0;title\x07x", "\x1bP1$r\x1b\\y", "abc\r\n\x7f\x08", "\x1b\x1b[2~",
        "\x1bx\x1b"
        "1\x1b=",
        "\x1b[24;80R\x1b[?1;2c", "\x1bOj\x1bOM", std::string("\0a", 2),
        // SS3 and CSI sequences of no key, each one key
        // without a character, and what follows typed.
        "\x1bOK\x1bOLIJA", "\x1b[1;2Xab\x1b[[Fc", "\x1b[200~ab\x1b[201~",
        // Escape and every printable character.
        EscapeBeforeEveryPrintable(),
        // Typographic punctuation, spaces, full-width
        // forms, a refused character.
        "O\xe2\x80\x99"
        "Brien \xe2\x80\x9eMile\xe2\x80\x9c "
        "\xe2\x80\x93 \xe2\x80\xa6\xc2\xa0\xe3\x80\x80"
        "\xef\xbc\xa1\xc2\xa9\xe2\x82\xac"};
    int n = 0;
    for (const std::string& sequence : sequences) {
        for (char encoding = 0; encoding < 3; ++encoding) {
            WriteSeed(out / "key_decoder", "keys" + std::to_string(n++),
                      std::string{encoding, 5} + sequence);
        }
    }
    std::string glyphs;
    for (int byte = 128; byte < 256; ++byte) {
        glyphs += Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    }
    WriteSeed(out / "key_decoder", "glyphs", std::string{0, 3} + glyphs);
}

// The generator has a fixed start value and a sequence set by the C++ standard, so each run writes
// the same bytes. The sizes grow from 400 to 1800 in steps of 200.
void ProgramSeeds(const std::filesystem::path& out) {
    std::mt19937 generator(11);
    for (int n = 0; n < 8; ++n) {
        std::string bytes(400 + 200 * n, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(generator());
        }
        // Replaces the random first byte, whose parity chooses the club in the program target:
        // sessions 3 and 7 get the empty one.
        bytes[0] = static_cast<char>(n % 4 == 3 ? 1 : 0);  // mostly the demo club
        WriteSeed(out / "program", "session" + std::to_string(n), bytes);
    }
}

}  // namespace
}  // namespace videoklub::fuzz

// A wrong argument count returns 2. A demo club that cannot be written ends the process with
// status 1 inside FileSeeds, before any key or program seed is made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    videoklub::fuzz::FileSeeds(out);
    videoklub::fuzz::KeySeeds(out);
    videoklub::fuzz::ProgramSeeds(out);
    return 0;
}
