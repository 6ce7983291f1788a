// Small catalogues and registers for the rental command tests, built through the record
// operations, and compact views of them to compare against.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"
#include "support/screen_assertions.h"
#include "support/scripted_terminal.h"

namespace videoklub::test {

struct FilmSlot {
    std::string title;
    char status;
};

// The films in slots 1, 2, ... in order, each with a genre, actors and a catalogue number;
// every later slot as InitFilm leaves it (blank status).
inline FilmTable FilmsOf(std::initializer_list<FilmSlot> slots) {
    FilmTable table{};
    for (Film& film : table) {
        InitFilm(film);
    }
    std::size_t slot = 0;
    for (const FilmSlot& entry : slots) {
        Film& film = table.at(slot++);
        SetFilmTitle(film, entry.title);
        SetFilmStatus(film, entry.status);
        SetFilmGenre(film, GenreCode::Drama);
        SetFilmActors(film, "Glumac " + std::to_string(slot));
        SetFilmCatalogueNumber(film, std::to_string(100 + slot));
    }
    return table;
}

// The status characters of slots 1 to `count`.
inline std::string StatusesOf(const FilmTable& table, std::size_t count) {
    std::string statuses;
    for (std::size_t slot = 0; slot < count; ++slot) {
        statuses.push_back(GetFilmStatus(table.at(slot)));
    }
    return statuses;
}

// Pushes a member at the head of the list; titles fill slots 1, 2, ... ("" leaves a slot
// empty).
inline Member& AddMember(MemberList& list, const std::string& name, std::int16_t card, char status,
                         const std::vector<std::string>& titles = {}, RentalDate date = {}) {
    OwnedMemberNode node = NewMemberNode();
    Member& member = node->member;
    SetMemberName(member, name);
    SetCardNumber(member, card);
    SetMemberStatus(member, status);
    RentedTitles slots;
    int slot = 1;
    for (const std::string& title : titles) {
        slots.Slot(slot++) = title;
    }
    SetRentedTitles(member, slots);
    SetRentalDate(member, date);
    PushMember(list, std::move(node));
    return member;
}

inline Member& MemberWithCard(MemberList& list, std::int16_t card) {
    MemberNode* node = FindMemberByCard(list, card);
    if (node == nullptr) {
        throw std::logic_error("no member with card " + std::to_string(card));
    }
    return node->member;
}

// The member's ten title slots as texts.
inline std::vector<std::string> TitlesOf(const Member& member) {
    RentedTitles titles;
    GetRentedTitles(member, titles);
    std::vector<std::string> texts;
    for (const RentedTitle& title : titles.slots) {
        texts.push_back(title.Text());
    }
    return texts;
}

// Ten slots: the given titles from slot 1, then empty ones.
inline std::vector<std::string> TenSlots(std::vector<std::string> titles) {
    titles.resize(RentedTitleSlotCount);
    return titles;
}

inline RentalDate DateOf(const Member& member) {
    RentalDate date;
    GetRentalDate(member, date);
    return date;
}

// The first screen of the timeline on which the text (UTF-8) stands at the screen column and
// row, or nullptr.
inline const ScreenImage* FirstScreenShowing(const std::vector<Shown>& timeline, int column,
                                             int row, std::string_view text) {
    const std::string wanted = Cp437(text);
    for (const Shown& shown : timeline) {
        if (TextAt(shown.screen, column, row, static_cast<int>(wanted.size())) == wanted) {
            return &shown.screen;
        }
    }
    return nullptr;
}

// How many key waits of the timeline had the cursor at the screen column and row.
inline int WaitsWithCursorAt(const std::vector<Shown>& timeline, int column, int row) {
    int count = 0;
    for (const Shown& shown : timeline) {
        if (!shown.delay && shown.screen.cursorColumn == column && shown.screen.cursorRow == row) {
            ++count;
        }
    }
    return count;
}

}  // namespace videoklub::test
