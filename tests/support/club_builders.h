// What the tests build a club from: films and film tables, members and member lists, built
// through the records' own operations, with compact views of them to compare against; and the
// bytes of film and member file records, built straight from the documented layout (not from
// the program's own format headers, so a wrong offset there cannot hide behind them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"

namespace videoklub::test {

// ---- Films and tables

struct FilmFixture {
    std::string title;
    std::string catalogueNumber;
    std::string actors = "Neko Nekic";
    char genre = 'D';
    char status = 'S';
};

Film MakeFilm(const FilmFixture& fixture);

// The films in slots 1, 2, ... and zero bytes behind them, as after start-up.
FilmTable TableOf(std::initializer_list<FilmFixture> films);
// Films "FILM 1" to "FILM n" with catalogue numbers "K1" to "Kn", in slots 1 to n.
FilmTable NumberedFilms(int count);

struct FilmSlot {
    std::string title;
    char status;
};

// The films in slots 1, 2, ... in order, slot k a drama with actors "Glumac k" and catalogue
// number 100 + k; every later slot as InitFilm leaves it (blank status).
FilmTable FilmsOf(std::initializer_list<FilmSlot> slots);
// "F1" to "F11" on the shelf in slots 1 to 11: one film more than a member may hold.
FilmTable ElevenFilmsOnTheShelf();
// The keys that rent "F1" to "F10" of ElevenFilmsOnTheShelf one after another, each followed
// by D for another cassette.
std::string KeysRentingTenFilms();

// The status characters of slots 1 to `count`.
std::string StatusesOf(const FilmTable& table, std::size_t count);

// The five lines of a film's card (a film of one of the five genres).
std::vector<std::string> CardLines(const Film& film);

// ---- Members and lists

struct MemberEntry {
    std::string_view name;
    std::int16_t card;
    char status = MemberStatus::NoDebt;
    std::string_view title = "";  // in slot 1 when not empty
    RentalDate date{};
};

// Pushes a member at the head of the list; titles fill slots 1, 2, ... ("" leaves a slot
// empty).
Member& AddMember(MemberList& list, const std::string& name, std::int16_t card, char status,
                  const std::vector<std::string>& titles = {}, RentalDate date = {});
// Pushes the members in the order given: the last one given becomes the head.
void PushMembers(MemberList& list, std::initializer_list<MemberEntry> entries);

// The member with the card number; a test that asks for a card no member has fails.
Member& MemberWithCard(MemberList& list, std::int16_t card);

using NameAndCard = std::pair<std::string, std::int16_t>;
// From the head to the tail.
std::vector<NameAndCard> MembersOf(const MemberList& list);

// The member's ten title slots as texts.
std::vector<std::string> TitlesOf(const Member& member);
// Ten slots: the given titles from slot 1, then empty ones.
std::vector<std::string> TenSlots(std::vector<std::string> titles);
RentalDate DateOf(const Member& member);

// ---- The bytes of file records

// One record of the film file as it is to stand on disk.
struct FilmRecordFixture {
    std::string title;
    std::string actors;
    char genre = '\0';
    char status = '\0';
    std::string catalogueNumber;
    // The length bytes as stored; by default each text's length.
    std::optional<std::uint8_t> titleLength;
    std::optional<std::uint8_t> actorsLength;
    std::optional<std::uint8_t> catalogueNumberLength;
    // What fills each string field behind its text.
    char filler = '\0';
};

// The layout: title length at 0 and 40 characters at 1; actors length at 41 and 40
// characters at 42; genre at 82; status at 83; catalogue number length at 84 and 255
// characters at 85; 340 bytes in all. A text longer than its field is cut to the field.
std::string FilmRecordBytes(const FilmRecordFixture& fixture);

// The record of one film on the shelf (catalogue number K-1, a drama with Ana Anic), its
// string fields filled behind their texts with the filler.
std::string FilmOnTheShelfRecord(const std::string& title = "TIHA NOC", char filler = '\0');

// One record of the member file, built field by field from its documented layout (2590 bytes:
// name at 0, card at 21, ten 256-byte title slots from 23, day 2583, month 2585, year 2587,
// status 2589; integers little-endian).
class MemberRecordImage {
  public:
    static constexpr std::size_t Size = 2590;

    MemberRecordImage& Name(std::string_view text) { return String(0, text); }
    // The name field's 20 bytes as they stand, under any length byte.
    MemberRecordImage& RawName(std::uint8_t lengthByte, std::string_view field) {
        bytes_[0] = static_cast<char>(lengthByte);
        bytes_.replace(1, field.size(), field);
        return *this;
    }
    MemberRecordImage& Card(std::int16_t card) { return Int16(21, card); }
    MemberRecordImage& Title(int slot, std::string_view text) {
        return String(23 + 256 * static_cast<std::size_t>(slot - 1), text);
    }
    MemberRecordImage& Date(std::int16_t day, std::int16_t month, std::int16_t year) {
        return Int16(2583, day).Int16(2585, month).Int16(2587, year);
    }
    MemberRecordImage& Status(char status) {
        bytes_[2589] = status;
        return *this;
    }
    // Puts a byte somewhere, for the meaningless bytes behind a string's length.
    MemberRecordImage& Byte(std::size_t offset, char value) {
        bytes_[offset] = value;
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    MemberRecordImage& String(std::size_t offset, std::string_view text) {
        bytes_[offset] = static_cast<char>(text.size());
        bytes_.replace(offset + 1, text.size(), text);
        return *this;
    }
    MemberRecordImage& Int16(std::size_t offset, std::int16_t value) {
        const auto bits = static_cast<std::uint16_t>(value);
        bytes_[offset] = static_cast<char>(bits & 0xFF);
        bytes_[offset + 1] = static_cast<char>(bits >> 8);
        return *this;
    }

    std::string bytes_ = std::string(Size, '\0');
};

}  // namespace videoklub::test
