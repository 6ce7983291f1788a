// Texts of the club's records as they leave the program: the glyphs the screen shows for their
// code-page-437 bytes, in UTF-8, and fields of a CSV file (RFC 4180) that a spreadsheet can
// open without being driven by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace videoklub {

// The text as the screen shows it, in UTF-8: every byte its code-page-437 glyph, the control
// bytes as their pictures (byte 0 as a blank), so the result holds no control byte at all.
std::string ScreenText(std::string_view cp437);

// A CSV field of a text of the records: its screen text, with an apostrophe in front when it
// begins with =, +, -, @, a tab or a CR (a spreadsheet would take it for a formula), quoted
// when it holds a comma or a double quote (which is doubled).
std::string CsvTextField(std::string_view cp437);
// A CSV field of a value the program composes itself (a number, a date): as it is, quoted only
// where it must be.
std::string CsvPlainField(std::string_view utf8);

// One CSV row of fields already made, ended by CR LF.
std::string CsvRow(const std::vector<std::string>& fields);

// A label of a card as a column heading: the blanks and the colon around it gone
// (" Naziv filma : " gives "Naziv filma").
std::string_view TrimmedLabel(std::string_view label);

}  // namespace videoklub
