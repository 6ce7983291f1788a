// Reads a terminfo entry through the terminfo library (setupterm, tigetstr, tigetflag).
#include "terminal/terminfo_entry.h"

#include <curses.h>
#include <term.h>

namespace videoklub {
namespace {

// The capability's string, or empty when the entry lacks it (tigetstr gives null for an
// absent capability and (char*)-1 for a name that is no string capability).
std::string StringCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return {};
    }
    return value;
}

}  // namespace

std::optional<TerminfoEntry> ReadTerminfoEntry(std::string_view terminalType) {
    if (terminalType.empty()) {
        return std::nullopt;
    }
    const std::string type(terminalType);
    // The entry is only read: no file descriptor is handed over, so nothing is asked of the
    // terminal itself, and the entry is dropped again before returning.
    int status = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(type.c_str(), -1, &status) != OK) {
        return std::nullopt;
    }
    TerminfoEntry entry;
    entry.backColorErase = tigetflag("bce") > 0;
    entry.carriageReturn = StringCapability("cr");
    entry.cursorDown = StringCapability("cud1");
    entry.cursorLeft = StringCapability("cub1");
    entry.parmRightCursor = StringCapability("cuf");
    entry.parmLeftCursor = StringCapability("cub");
    entry.parmUpCursor = StringCapability("cuu");
    entry.parmDownCursor = StringCapability("cud");
    entry.columnAddress = StringCapability("hpa");
    entry.rowAddress = StringCapability("vpa");
    entry.clrEol = StringCapability("el");
    entry.clrEos = StringCapability("ed");
    entry.eraseChars = StringCapability("ech");
    entry.repeatChar = StringCapability("rep");
    entry.changeScrollRegion = StringCapability("csr");
    entry.parmIndex = StringCapability("indn");
    entry.parmRindex = StringCapability("rin");
    entry.parmInsertLine = StringCapability("il");
    entry.parmDeleteLine = StringCapability("dl");
    entry.scrollForward = StringCapability("ind");
    entry.scrollReverse = StringCapability("ri");
    TERMINAL* const read = set_curterm(before);
    del_curterm(read);
    return entry;
}

}  // namespace videoklub
