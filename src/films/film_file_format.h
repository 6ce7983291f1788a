// The layout of a record of the film file, shared by its reader and its writer: 340 bytes per
// table slot, no header, each string a length byte followed by its field's full width.
#pragma once

#include <cstddef>

namespace videoklub {

inline constexpr std::size_t FilmRecordSize = 340;

inline constexpr std::size_t FilmTitleLengthOffset = 0;
inline constexpr std::size_t FilmTitleWidth = 40;
inline constexpr std::size_t FilmActorsLengthOffset = 41;
// The field holds fewer actors than a film: a save keeps their first 40 characters.
inline constexpr std::size_t FilmActorsWidth = 40;
inline constexpr std::size_t FilmGenreOffset = 82;
inline constexpr std::size_t FilmStatusOffset = 83;
inline constexpr std::size_t FilmCatalogueNumberLengthOffset = 84;
// The field is wider than a film's catalogue number: a load keeps its first 40 characters.
inline constexpr std::size_t FilmCatalogueNumberWidth = 255;

// A string's characters stand right behind its length byte.
inline constexpr std::size_t FilmStringLengthSize = 1;

static_assert(FilmActorsLengthOffset ==
              FilmTitleLengthOffset + FilmStringLengthSize + FilmTitleWidth);
static_assert(FilmGenreOffset == FilmActorsLengthOffset + FilmStringLengthSize + FilmActorsWidth);
static_assert(FilmStatusOffset == FilmGenreOffset + 1);
static_assert(FilmCatalogueNumberLengthOffset == FilmStatusOffset + 1);
static_assert(FilmRecordSize ==
              FilmCatalogueNumberLengthOffset + FilmStringLengthSize + FilmCatalogueNumberWidth);

}  // namespace videoklub
