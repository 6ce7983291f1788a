// The program's lines outside the screens (the hints after a report line, the notices, the
// command line's answers) in the operator's language, through the C library's gettext: English
// as written in the code, and the catalogue's translation when the locale's messages ask for a
// language the program has one for. The screens never pass through here, nor do the report
// lines of the stops: they read the same in every locale.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace videoklub {

// The name of the program's message catalogue (videoklub.mo).
inline constexpr const char* MessageDomain = "videoklub";

// Takes the language of the locale's messages (LC_ALL, LC_MESSAGES, LANG, and LANGUAGE as
// gettext reads it) for the messages, leaving every other part of the locale as it was; the C
// locale, in any of its names (C, POSIX, C.UTF-8), keeps the English of the code. It then
// finds the catalogues: beside the program in locale/ when it runs from its build folder, else
// in the share/locale that belongs with the folder the program was installed in. The
// catalogue is read here, so a later message is translated even when no file can be opened
// any more.
void UseOperatorLanguage();

// The folder UseOperatorLanguage takes the catalogues from.
std::string CatalogueFolder();

// The language the messages are in: the catalogue's own name for it ("sr"), or empty for the
// English of the code.
std::string MessageLanguage();

// The operator's wording of an English message (the message itself when the catalogue has
// none). The result lives as long as the program.
[[gnu::format_arg(1)]] const char* Translated(const char* english);

// The wording for a count: the English singular for 1 and the plural otherwise, or the
// catalogue's form for the count (Serbian has three: 1 and 21, 2 to 4, 5 and the rest).
[[gnu::format_arg(1), gnu::format_arg(2)]] const char* TranslatedPlural(const char* singular,
                                                                        const char* plural,
                                                                        unsigned long count);

// Marks an English message for the catalogue where it is written, to be translated where it is
// used (in a table, say).
[[gnu::format_arg(1)]] constexpr const char* Untranslated(const char* english) {
    return english;
}

// A message made from a text with places for the names in it: each "%s" takes the next of
// values, and each "%N$s" the Nth (from 1), as a translation may put them in another order; a
// place without a value is left out, a value without a place is not used.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> values);

// What the system says of an error number, in the operator's language where the catalogue
// has it, else in the C library's English; never the library's own translation (which, with
// the program's character set, arrives as a transliteration no operator reads).
std::string SystemErrorText(int systemError);

}  // namespace videoklub
