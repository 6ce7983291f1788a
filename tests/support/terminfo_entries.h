// The drawing capabilities of a few terminfo entries as the terminfo database holds them
// (xterm-256color, screen-256color, linux, vt100), so that tests can give the renderer each
// terminal without depending on the database of the machine they run on.
#pragma once

#include <string>
#include <vector>

#include "terminal/terminfo_entry.h"

namespace videoklub::test {

struct NamedTerminfoEntry {
    std::string name;
    TerminfoEntry entry;
};

inline TerminfoEntry XtermEntry() {
    TerminfoEntry e;
    e.backColorErase = true;
    e.carriageReturn = "\r";
    e.cursorDown = "\n";
    e.cursorLeft = "\b";
    e.parmRightCursor = "\x1b[%p1%dC";
    e.parmLeftCursor = "\x1b[%p1%dD";
    e.parmUpCursor = "\x1b[%p1%dA";
    e.parmDownCursor = "\x1b[%p1%dB";
    e.columnAddress = "\x1b[%i%p1%dG";
    e.rowAddress = "\x1b[%i%p1%dd";
    e.clrEol = "\x1b[K";
    e.clrEos = "\x1b[J";
    e.eraseChars = "\x1b[%p1%dX";
    e.repeatChar = "%p1%c\x1b[%p2%{1}%-%db";
    e.changeScrollRegion = "\x1b[%i%p1%d;%p2%dr";
    e.parmIndex = "\x1b[%p1%dS";
    e.parmRindex = "\x1b[%p1%dT";
    e.parmInsertLine = "\x1b[%p1%dL";
    e.parmDeleteLine = "\x1b[%p1%dM";
    e.scrollForward = "\n";
    e.scrollReverse = "\x1bM";
    return e;
}

// tmux and screen: no erase in the current background, no repeat.
inline TerminfoEntry ScreenEntry() {
    TerminfoEntry e = XtermEntry();
    e.backColorErase = false;
    e.eraseChars.clear();
    e.repeatChar.clear();
    return e;
}

// The Linux console: no scroll by count, no repeat.
inline TerminfoEntry LinuxEntry() {
    TerminfoEntry e = XtermEntry();
    e.repeatChar.clear();
    e.parmIndex.clear();
    e.parmRindex.clear();
    return e;
}

// A plain VT100: a scroll region scrolled by line feeds and reverse index, no line insertion,
// no erase in the current background, no column or row address; padding on some sequences.
inline TerminfoEntry Vt100Entry() {
    TerminfoEntry e;
    e.carriageReturn = "\r";
    e.cursorDown = "\n";
    e.cursorLeft = "\b";
    e.parmRightCursor = "\x1b[%p1%dC";
    e.parmLeftCursor = "\x1b[%p1%dD";
    e.parmUpCursor = "\x1b[%p1%dA";
    e.parmDownCursor = "\x1b[%p1%dB";
    e.clrEol = "\x1b[K$<3>";
    e.clrEos = "\x1b[J$<50>";
    e.changeScrollRegion = "\x1b[%i%p1%d;%p2%dr";
    e.scrollForward = "\n";
    e.scrollReverse = "\x1bM$<5>";
    return e;
}

inline std::vector<NamedTerminfoEntry> KnownTerminfoEntries() {
    return {{"xterm-256color", XtermEntry()},
            {"screen-256color", ScreenEntry()},
            {"linux", LinuxEntry()},
            {"vt100", Vt100Entry()}};
}

}  // namespace videoklub::test
