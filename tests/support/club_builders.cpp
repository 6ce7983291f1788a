/*
 * Builds films, film tables, members and raw film records from short descriptions, and reads them
 * back as plain strings and pairs that a test can compare. Films start in one builder that sets up
 * a blank film and fills in its fields; the table builders place its results in slots from 0
 * upward. Members are built in a node of their own and then handed to the caller's list, which
 * owns them from there on. The record builder works apart from these, laying out bytes by offset.
 * No state is kept between calls.
 */
#include "support/club_builders.h"

#include <stdexcept>

namespace videoklub::test {

Film MakeFilm(const FilmFixture& fixture) {
    Film film;
    InitFilm(film);
    SetFilmTitle(film, fixture.title);
    SetFilmCatalogueNumber(film, fixture.catalogueNumber);
    SetFilmActors(film, fixture.actors);
    SetFilmGenre(film, fixture.genre);
    SetFilmStatus(film, fixture.status);
    return film;
}

// Slots past the given films stay value-initialised and don't go through InitFilm, unlike those of
// FilmsOf.
FilmTable TableOf(std::initializer_list<FilmFixture> films) {
    FilmTable table{};
    std::size_t slot = 0;
    for (const FilmFixture& film : films) {
        table.at(slot++) = MakeFilm(film);
    }
    return table;
}

FilmTable NumberedFilms(int count) {
    FilmTable table{};
    // Names count from 1 and slots from 0: a count of 2 puts "FILM 1" with "K1" in slot 0 and
    // "FILM 2" with "K2" in slot 1. A count of 0 or less leaves the table as it was created.
    for (int k = 1; k <= count; ++k) {
        table.at(static_cast<std::size_t>(k - 1)) =
            MakeFilm({"FILM " + std::to_string(k), "K" + std::to_string(k)});
    }
    return table;
}

FilmTable FilmsOf(std::initializer_list<FilmSlot> slots) {
    FilmTable table{};
    // Every slot is initialised first, so the slots after the last entry hold initialised films.
    for (Film& film : table) {
        InitFilm(film);
    }
    std::size_t slot = 0;
    for (const FilmSlot& entry : slots) {
        // Raised before use, so the first entry gets number 101 and "Glumac 1" but lands in slot
        // 0.
        ++slot;
        table.at(slot - 1) =
            MakeFilm({entry.title, std::to_string(100 + slot), "Glumac " + std::to_string(slot),
                      GenreCode::Drama, entry.status});
    }
    return table;
}

FilmTable ElevenFilmsOnTheShelf() {
    return FilmsOf({{"F1", 'S'},
                    {"F2", 'S'},
                    {"F3", 'S'},
                    {"F4", 'S'},
                    {"F5", 'S'},
                    {"F6", 'S'},
                    {"F7", 'S'},
                    {"F8", 'S'},
                    {"F9", 'S'},
                    {"F10", 'S'},
                    {"F11", 'S'}});
}

// Gives "f1<enter>d<enter>" up to "f10<enter>d<enter>"; with ElevenFilmsOnTheShelf, F11 is the one
// film left unnamed.
std::string KeysRentingTenFilms() {
    std::string keys;
    for (int film = 1; film <= 10; ++film) {
        keys += "f" + std::to_string(film) + "<enter>d<enter>";
    }
    return keys;
}

std::string StatusesOf(const FilmTable& table, std::size_t count) {
    std::string statuses;
    for (std::size_t slot = 0; slot < count; ++slot) {
        statuses.push_back(GetFilmStatus(table.at(slot)));
    }
    return statuses;
}

// A genre without a text shows as "?", and any status other than RentedOut reads as " nije izdat."
std::vector<std::string> CardLines(const Film& film) {
    const std::string title = GetFilmTitle(film).Text();
    return {
        " Naziv filma : " + title,
        " Kataloski broj je : " + GetFilmCatalogueNumber(film).Text(),
        " Glavne uloge : " + GetFilmActors(film).Text(),
        " Zanr filma : " + std::string(GenreText(GetFilmGenre(film)).value_or("?")),
        " Status :  Film " + title +
            (GetFilmStatus(film) == FilmStatus::RentedOut ? " je izdat." : " nije izdat."),
    };
}

Member& AddMember(MemberList& list, const std::string& name, std::int16_t card, char status,
                  const std::vector<std::string>& titles, RentalDate date) {
    OwnedMemberNode node = NewMemberNode();
    // Taken before the node is moved into the list, as `node` can't be used after that. The
    // returned reference points into the node, so it must not outlive it.
    Member& member = node->member;
    SetMemberName(member, name);
    SetCardNumber(member, card);
    SetMemberStatus(member, status);
    RentedTitles slots;
    // Slot() is given numbers from 1: two titles fill slots 1 and 2, and the rest keep their
    // defaults.
    int slot = 1;
    for (const std::string& title : titles) {
        slots.Slot(slot++) = title;
    }
    SetRentedTitles(member, slots);
    SetRentalDate(member, date);
    PushMember(list, std::move(node));
    return member;
}

void PushMembers(MemberList& list, std::initializer_list<MemberEntry> entries) {
    for (const MemberEntry& entry : entries) {
        AddMember(list, std::string(entry.name), entry.card, entry.status,
                  {std::string(entry.title)}, entry.date);
    }
}

Member& MemberWithCard(MemberList& list, std::int16_t card) {
    MemberNode* node = FindMemberByCard(list, card);
    if (node == nullptr) {
        // Throwing names the missing card in the test's output, where a null pointer would crash
        // the caller.
        throw std::logic_error("no member with card " + std::to_string(card));
    }
    return node->member;
}

std::vector<NameAndCard> MembersOf(const MemberList& list) {
    std::vector<NameAndCard> members;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        members.emplace_back(GetMemberName(node->member).Text(), GetCardNumber(node->member));
    }
    return members;
}

// Unused slots are returned too, so pad the expected titles with TenSlots before comparing.
std::vector<std::string> TitlesOf(const Member& member) {
    RentedTitles titles;
    GetRentedTitles(member, titles);
    std::vector<std::string> texts;
    for (const RentedTitle& title : titles.slots) {
        texts.push_back(title.Text());
    }
    return texts;
}

std::vector<std::string> TenSlots(std::vector<std::string> titles) {
    // Pads with empty strings, and drops titles beyond the slot count.
    titles.resize(RentedTitleSlotCount);
    return titles;
}

RentalDate DateOf(const Member& member) {
    RentalDate date;
    GetRentalDate(member, date);
    return date;
}

std::string FilmRecordBytes(const FilmRecordFixture& fixture) {
    // Three length-prefixed texts and two single bytes: title at 0-40, actors at 41-81, genre at
    // 82, status at 83, catalogue number at 84-339, 340 bytes in all.
    std::string record(340, '\0');
    auto put = [&](std::size_t lengthAt, std::size_t width, const std::string& text,
                   std::optional<std::uint8_t> length) {
        const std::string kept = text.substr(0, width);
        // A length given by the fixture is stored as it is, even if it disagrees with the text, so
        // a test can build a record whose length byte is wrong. Otherwise it is the size after
        // cutting to `width`, at most 255, which fits the byte.
        record[lengthAt] =
            static_cast<char>(length.value_or(static_cast<std::uint8_t>(kept.size())));
        for (std::size_t i = 0; i < width; ++i) {
            // "Ana Anic" as actors puts 8 in byte 41, the text in 42-49 and the filler in 50-81.
            record[lengthAt + 1 + i] = i < kept.size() ? kept[i] : fixture.filler;
        }
    };
    put(0, 40, fixture.title, fixture.titleLength);
    put(41, 40, fixture.actors, fixture.actorsLength);
    record[82] = fixture.genre;
    record[83] = fixture.status;
    put(84, 255, fixture.catalogueNumber, fixture.catalogueNumberLength);
    return record;
}

std::string FilmOnTheShelfRecord(const std::string& title, char filler) {
    // The empty lengths make each length byte follow its text, so records with the same title and
    // different fillers differ only in the bytes after the texts.
    return FilmRecordBytes({.title = title,
                            .actors = "Ana Anic",
                            .genre = 'D',
                            .status = 'S',
                            .catalogueNumber = "K-1",
                            .titleLength = {},
                            .actorsLength = {},
                            .catalogueNumberLength = {},
                            .filler = filler});
}

}  // namespace videoklub::test
