// The full club the load and save benchmarks work on: a register of 32,767 members, every third
// with three cassettes out, and 30 films, built through the program's own operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "films/film.h"
#include "films/film_table.h"
#include "members/member.h"
#include "members/member_list.h"

namespace videoklub::bench {

// Builds the same club on each run, with no randomness: names, titles, dates and states all follow
// from the card or slot number by remainders. The register is filled by pushing new nodes onto the
// caller's list, the film table by overwriting its slots in place. The two fills are independent
// and can run in either order.
inline constexpr int FullRegisterMembers = std::numeric_limits<std::int16_t>::max();

inline const char* const Surnames[] = {"Jankovic", "Petrovic", "Stojanovic", "Radic", "Lukic"};
inline const char* const GivenNames[] = {"Ana", "Milan", "Jelena", "Dragan", "Vesna", "Zoran"};
inline const char* const Titles[] = {"LETO NA DUNAVU", "POSLEDNJI VOZ ZA NIS", "KAPETAN SA SAVE",
                                     "TIHA NOC U SUMADIJI", "ZVEZDE NAD KOPAONIKOM"};

// Pushes the full register onto the list.
inline void FillFullRegister(MemberList& list) {
    // The counter is an int because a 16-bit one could not pass 32,767 to end the loop.
    for (int card = 1; card <= FullRegisterMembers; ++card) {
        OwnedMemberNode node = NewMemberNode();
        Member& member = node->member;
        // Surname and given name repeat together every 30 cards, so the number keeps names
        // distinct: card 7 is "Stojanovic Milan 7".
        SetMemberName(member, std::string(Surnames[card % 5]) + " " + GivenNames[card % 6] + " " +
                                  std::to_string(card));
        SetCardNumber(member, static_cast<std::int16_t>(card));
        if (card % 3 == 0) {
            RentedTitles titles;
            for (int slot = 1; slot <= 3; ++slot) {
                // Three neighbouring remainders of 5 always differ, so no member has a title
                // twice; card 3 gets titles 4, 0 and 1.
                titles.Slot(slot) = Titles[(card + slot) % 5];
            }
            SetRentedTitles(member, titles);
            // Days stay within 1 to 28, valid in every month: card 27 gives day 28, month 4.
            SetRentalDate(member, RentalDate{static_cast<std::int16_t>(1 + card % 28),
                                             static_cast<std::int16_t>(1 + card % 12), 2024});
            SetMemberStatus(member, MemberStatus::NotPaid);
        } else {
            SetMemberStatus(member, MemberStatus::NoDebt);
        }
        PushMember(list, std::move(node));
    }
}

// Fills all 30 slots, every fourth film rented out.
inline void FillFullTable(FilmTable& table) {
    const char genres[] = {GenreCode::Action, GenreCode::Drama, GenreCode::Comedy,
                           GenreCode::ScienceFiction, GenreCode::Thriller};
    for (std::size_t slot = 0; slot < FilmTableSize; ++slot) {
        Film& film = table[slot];
        InitFilm(film);
        // The number makes repeated titles unique; slot 3 becomes "TIHA NOC U SUMADIJI 4", which
        // the journal benchmark looks up by name.
        SetFilmTitle(film, std::string(Titles[slot % 5]) + " " + std::to_string(slot + 1));
        SetFilmActors(film, "Marko Maric, Ivana Ilic, Petar Peric");
        SetFilmGenre(film, genres[slot % 5]);
        SetFilmStatus(film, slot % 4 == 0 ? FilmStatus::RentedOut : FilmStatus::OnShelf);
        SetFilmCatalogueNumber(film, "VK-" + std::to_string(1000 + slot));
    }
}

}  // namespace videoklub::bench
