// What the session journal costs after a command: one entry (the changes found, encoded,
// written and flushed with fdatasync) beside a bare write() and fdatasync() of the same number
// of bytes to a file in the same folder. The command is a rental, and the next iteration its
// return, so every iteration changes one film slot and one member; on the demo club and on a
// register of 32,767 members (the member in the middle of the list). The look-up of the member
// is part of the command, not of the entry, and is left out of the time.
//
// The sizes of the entries of every kind of changing command (on the demo club) are given as
// counters of EntrySizes.
//
// The folder is a fresh one under the system's temporary directory (TMPDIR): run with TMPDIR on
// the disk the club's data lives on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "films/film.h"
#include "films/film_file.h"
#include "films/film_table.h"
#include "full_club.h"
#include "members/member.h"
#include "members/member_file.h"
#include "members/member_list.h"
#include "shell/club_journal.h"
#include "shell/demo_club.h"
#include "shell/program.h"
#include "storage/journal_writer.h"

namespace videoklub {
namespace {

[[noreturn]] void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

std::string FreshFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "videoklub-journal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Die("mkdtemp");
    }
    return pattern;
}

// A club in a fresh folder, loaded and with its journal started, as a session has it.
struct LoadedClub {
    explicit LoadedClub(bool fullRegister) : folder(FreshFolder()), club(folder) {
        if (fullRegister) {
            FilmTable films{};
            bench::FillFullTable(films);
            MemberList members;
            bench::FillFullRegister(members);
            FilmFile filmFile(folder);
            SaveFilms(films, filmFile);
            MemberFile memberFile(folder);
            SaveMembers(members, memberFile);
        } else if (WriteDemoClub(folder) != DemoClubResult::Written) {
            Die("demo club");
        }
        ClaimDataFiles(club);
        StartUp(club);
        if (!club.journal.file.HoldsEverything()) {
            Die("journal");
        }
    }
    ~LoadedClub() {
        club.journal.file.Remove();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    Club club;
};

std::uint64_t JournalSize(const LoadedClub& loaded) {
    std::error_code ignored;
    return std::filesystem::file_size(loaded.club.journal.file.Path(), ignored);
}

// Rents the first film on the shelf to the member, or takes it back when the member has it.
void RentOrReturn(Club& club, std::int16_t card) {
    MemberNode* node = FindMemberByCard(club.members, card);
    if (node == nullptr) {
        Die("no such member");
    }
    Film* film = nullptr;
    for (Film& slot : club.films) {
        if (GetFilmTitle(slot).View() == std::string_view("ZVEZDE NAD KOPAONIKOM") ||
            GetFilmTitle(slot).View() == std::string_view("TIHA NOC U SUMADIJI 4")) {
            film = &slot;
        }
    }
    if (film == nullptr) {
        Die("no film");
    }
    RentedTitles titles;
    GetRentedTitles(node->member, titles);
    if (GetFilmStatus(*film) == FilmStatus::OnShelf) {
        SetFilmStatus(*film, FilmStatus::RentedOut);
        titles.Slot(10) = GetFilmTitle(*film);
        SetRentalDate(node->member, RentalDate{24, 12, 2026});
        SetMemberStatus(node->member, MemberStatus::NotPaid);
    } else {
        SetFilmStatus(*film, FilmStatus::OnShelf);
        titles.Slot(10) = RentedTitle();
        SetMemberStatus(node->member, MemberStatus::NoDebt);
    }
    SetRentedTitles(node->member, titles);
}

void JournalEntryOfARental(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    LoadedClub loaded(full);
    const std::int16_t card = full ? bench::FullRegisterMembers / 2 : 102;
    const std::uint64_t before = JournalSize(loaded);
    std::int64_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RentOrReturn(loaded.club, card);
        state.ResumeTiming();
        JournalCommand(loaded.club.journal, loaded.club.films);
        ++entries;
    }
    if (!loaded.club.journal.file.HoldsEverything()) {
        state.SkipWithError("the journal failed");
    }
    state.counters["entry_bytes"] =
        static_cast<double>(JournalSize(loaded) - before) / static_cast<double>(entries);
}
BENCHMARK(JournalEntryOfARental)->ArgName("full_register")->Arg(0)->Arg(1)->UseRealTime();

// The same number of bytes as an entry of a rental, written and flushed bare.
void BareWriteAndFlush(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    LoadedClub loaded(full);
    const std::int16_t card = full ? bench::FullRegisterMembers / 2 : 102;
    const std::uint64_t before = JournalSize(loaded);
    RentOrReturn(loaded.club, card);
    JournalCommand(loaded.club.journal, loaded.club.films);
    const std::vector<char> bytes(JournalSize(loaded) - before, 'x');
    const std::string path = loaded.folder + "/bare";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        Die("open");
    }
    for (auto _ : state) {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fdatasync(fd) != 0) {
            Die("write");
        }
    }
    ::close(fd);
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BareWriteAndFlush)->ArgName("full_register")->Arg(0)->Arg(1)->UseRealTime();

// The size of the entry each kind of changing command leaves on the demo club (header and
// checksum of the entry included).
void EntrySizes(benchmark::State& state) {
    LoadedClub loaded(false);
    Club& club = loaded.club;
    const auto entry = [&](const char* name, const std::function<void()>& command) {
        command();
        const auto steps = CommandSteps(club.journal, club.films);
        state.counters[name] = static_cast<double>(EncodeJournalSteps(steps).size() + 4 + 1 + 8);
    };
    for (auto _ : state) {
        Film film;
        InitFilm(film);
        SetFilmTitle(film, "NOVI FILM");
        SetFilmActors(film, "Mika Mikic");
        SetFilmGenre(film, GenreCode::Drama);
        SetFilmStatus(film, FilmStatus::OnShelf);
        SetFilmCatalogueNumber(film, "K-9");
        entry("add_film", [&] { InsertFilmAtFront(film, club.films); });
        entry("delete_film", [&] {
            for (std::size_t slot = 0; slot + 1 < FilmTableSize; ++slot) {
                club.films[slot] = club.films[slot + 1];
            }
            InitFilm(club.films[FilmTableSize - 1]);
        });
        entry("change_film", [&] { SetFilmActors(club.films[1], "Neko Novi"); });
        entry("enrol_member", [&] {
            OwnedMemberNode node = NewMemberNode();
            SetMemberName(node->member, "Novi Clan");
            SetCardNumber(node->member, 55);
            SetMemberStatus(node->member, MemberStatus::NoDebt);
            PushMember(club.members, std::move(node));
        });
        entry("delete_member", [&] { RemoveFirstMember(club.members); });
        entry("rent", [&] { RentOrReturn(club, 102); });
        entry("return", [&] { RentOrReturn(club, 102); });
        entry("change_member", [&] {
            SetMemberName(MemberAtPosition(club.members, 2)->member, "Novo Ime");
            RentOrReturn(club, 102);
        });
    }
}
BENCHMARK(EntrySizes)->Iterations(1);

}  // namespace
}  // namespace videoklub

BENCHMARK_MAIN();
