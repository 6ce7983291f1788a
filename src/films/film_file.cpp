#include "films/film_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "films/film_file_format.h"

namespace videoklub {
namespace {

using FilmFileRecord = std::array<std::uint8_t, FilmRecordSize>;

// The text of a string field. A length byte above the field's width, which only a damaged file
// holds, reads as the width, so no byte outside the field is taken.
std::string_view ReadString(const FilmFileRecord& record, std::size_t lengthOffset,
                            std::size_t width) {
    const std::size_t length = std::min<std::size_t>(record[lengthOffset], width);
    const auto* characters = record.data() + lengthOffset + FilmStringLengthSize;
    return {reinterpret_cast<const char*>(characters), length};
}

// Stores a text of at most the field's width; the bytes behind it stay as the buffer holds
// them.
void WriteString(FilmFileRecord& record, std::size_t lengthOffset, std::size_t width,
                 std::string_view text) {
    const std::string_view kept = text.substr(0, width);
    record[lengthOffset] = static_cast<std::uint8_t>(kept.size());
    std::copy(kept.begin(), kept.end(),
              record.begin() + static_cast<std::ptrdiff_t>(lengthOffset + FilmStringLengthSize));
}

void StoreRecord(const FilmFileRecord& record, Film& film) {
    SetFilmTitle(film, ReadString(record, FilmTitleLengthOffset, FilmTitleWidth));
    SetFilmActors(film, ReadString(record, FilmActorsLengthOffset, FilmActorsWidth));
    SetFilmGenre(film, static_cast<char>(record[FilmGenreOffset]));
    SetFilmStatus(film, static_cast<char>(record[FilmStatusOffset]));
    SetFilmCatalogueNumber(
        film, ReadString(record, FilmCatalogueNumberLengthOffset, FilmCatalogueNumberWidth));
}

void FillRecord(const Film& film, FilmFileRecord& record) {
    WriteString(record, FilmTitleLengthOffset, FilmTitleWidth, GetFilmTitle(film).View());
    WriteString(record, FilmActorsLengthOffset, FilmActorsWidth, GetFilmActors(film).View());
    record[FilmGenreOffset] = static_cast<std::uint8_t>(GetFilmGenre(film));
    record[FilmStatusOffset] = static_cast<std::uint8_t>(GetFilmStatus(film));
    WriteString(record, FilmCatalogueNumberLengthOffset, FilmCatalogueNumberWidth,
                GetFilmCatalogueNumber(film).View());
}

}  // namespace

FilmFile::FilmFile(std::string directory)
    : directory_(std::move(directory)), records_(FilmRecordSize, FilmFileId) {}

std::string FilmFile::FileName() const {
    if (!loadedName_.empty()) {
        return loadedName_;
    }
    return FindNameIgnoringCase(directory_ + std::string(FilmFileName));
}

void LoadFilms(FilmTable& table, FilmFile& filmFile) {
    RecordFile& file = filmFile.records_;
    const std::string name = filmFile.FileName();
    file.Bind(name);
    file.OpenForReading();
    filmFile.loadedName_ = name;
    FilmFileRecord record{};
    for (std::size_t slot = 0; !file.AtEnd() && slot < FilmTableSize; ++slot) {
        file.Read(record);
        StoreRecord(record, table[slot]);
    }
    file.Close();
}

void SaveFilms(const FilmTable& table, FilmFile& filmFile) {
    RecordFile& file = filmFile.records_;
    file.Bind(filmFile.FileName());
    file.Create();
    for (const Film& film : table) {
        // Each record starts from zero bytes, so nothing stands behind a string's length.
        FilmFileRecord record{};
        FillRecord(film, record);
        file.Write(record);
    }
    file.Close();
}

}  // namespace videoklub
