// Builds the bytes of film file records for tests, straight from the documented layout (not
// from the program's own format header, so a wrong offset there cannot hide behind it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace videoklub::test {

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
inline std::string FilmRecordBytes(const FilmRecordFixture& fixture) {
    std::string record(340, '\0');
    auto put = [&](std::size_t lengthAt, std::size_t width, const std::string& text,
                   std::optional<std::uint8_t> length) {
        const std::string kept = text.substr(0, width);
        record[lengthAt] =
            static_cast<char>(length.value_or(static_cast<std::uint8_t>(kept.size())));
        for (std::size_t i = 0; i < width; ++i) {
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

}  // namespace videoklub::test
