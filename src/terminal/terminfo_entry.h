// The few capabilities of a terminal's terminfo entry that decide how the screen is drawn,
// as the entry spells them, and reading them from the system's terminfo database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace videoklub {

// Each string as the entry holds it (terminfo's own escapes expanded, "\E" as the escape
// byte, parameters as "%p1%d" and so on); empty when the entry lacks it.
struct TerminfoEntry {
    bool backColorErase = false;     // bce
    std::string carriageReturn;      // cr
    std::string cursorDown;          // cud1
    std::string cursorLeft;          // cub1
    std::string parmRightCursor;     // cuf
    std::string parmLeftCursor;      // cub
    std::string parmUpCursor;        // cuu
    std::string parmDownCursor;      // cud
    std::string columnAddress;       // hpa
    std::string rowAddress;          // vpa
    std::string clrEol;              // el
    std::string clrEos;              // ed
    std::string eraseChars;          // ech
    std::string repeatChar;          // rep
    std::string changeScrollRegion;  // csr
    std::string parmIndex;           // indn
    std::string parmRindex;          // rin
    std::string parmInsertLine;      // il
    std::string parmDeleteLine;      // dl
    std::string scrollForward;       // ind
    std::string scrollReverse;       // ri
};

// The entry for the terminal type from the terminfo database, through the system's terminfo
// library; nothing when the type is empty or the database has no entry for it.
std::optional<TerminfoEntry> ReadTerminfoEntry(std::string_view terminalType);

}  // namespace videoklub
