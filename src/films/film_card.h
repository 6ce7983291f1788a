// The film's card, the five lines every film screen prints about one film.
#pragma once

#include <string_view>

#include "console/console.h"
#include "films/film.h"

namespace videoklub {

// The card's texts, which the export's header row also takes.
inline constexpr std::string_view FilmTitleLabel = " Naziv filma : ";
inline constexpr std::string_view FilmCatalogueNumberLabel = " Kataloski broj je : ";
inline constexpr std::string_view FilmActorsLabel = " Glavne uloge : ";
inline constexpr std::string_view FilmGenreLabel = " Zanr filma : ";
inline constexpr std::string_view FilmStatusLabel = " Status : ";
inline constexpr std::string_view FilmStatusFilm = " Film ";
inline constexpr std::string_view FilmRentedOutText = " je izdat.";
inline constexpr std::string_view FilmOnShelfText = " nije izdat.";

// Prints the film's card from the cursor in the current colours: the title, catalogue number,
// actors, genre and status lines, each ended. For a genre outside the five letters the genre
// line is not ended, so the status line runs on behind its label. Neither clears, places the
// cursor, nor waits.
void ShowFilm(Console& console, const Film& film);

}  // namespace videoklub
