// Works out the terminal's character set, colours and drawing sequences from the environment.
#include "terminal/terminal_abilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "terminal/escape_sequences.h"

namespace videoklub {
namespace {

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    // The lambda takes an unsigned char because std::tolower is undefined for a negative value,
    // which a plain char above 127 can be.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// "UTF-8", "utf8", "Utf-8" all name the same set.
bool NamesUtf8(std::string_view text) {
    // Dropping the hyphens and underscores leaves one spelling to search for: "sr_RS.UTF-8"
    // becomes "srrs.utf8". The search accepts the name anywhere, so a modifier after it, as in
    // "en_US.utf8@euro", does no harm.
    std::string squeezed;
    for (const char c : Lowered(text)) {
        if (c != '-' && c != '_') {
            squeezed.push_back(c);
        }
    }
    return squeezed.find("utf8") != std::string::npos;
}

// The capability without its padding ("$<5>", a delay a slow terminal needed after it).
std::string WithoutPadding(std::string_view capability) {
    std::string bare;
    while (!capability.empty()) {
        const std::size_t padding = capability.find("$<");
        // The search for '>' starts at the padding, so one earlier in the capability is not taken
        // for its end. Both a missing "$<" and an unclosed one give npos, and the rest is then
        // kept as it stands. With "ab$<5>cd", the first round keeps "ab" and drops six characters,
        // the second keeps "cd".
        const std::size_t end =
            padding == std::string_view::npos ? padding : capability.find('>', padding);
        if (end == std::string_view::npos) {
            bare += capability;
            break;
        }
        bare += capability.substr(0, padding);
        capability.remove_prefix(end + 1);
    }
    return bare;
}

// True when the entry's capability is the sequence the renderer sends for it.
bool Promises(const std::string& capability, std::string_view sent) {
    // The match is exact: a sequence of the same effect in another spelling counts as not
    // promised.
    return !capability.empty() && WithoutPadding(capability) == sent;
}

}  // namespace

Charset DetectCharset(const TerminalEnvironment& environment) {
    const std::string forced = Lowered(environment.charsetOverride);
    // The override is compared whole, without NamesUtf8, so a value such as "utf_8" falls through
    // to the locale.
    if (forced == "utf8" || forced == "utf-8") {
        return Charset::Utf8;
    }
    if (forced == "ascii") {
        return Charset::Ascii;
    }
    // A variable set to an empty string counts as unset and passes the choice on to the next.
    std::string_view locale = environment.lcAll;
    if (locale.empty()) {
        locale = environment.lcCtype;
    }
    if (locale.empty()) {
        locale = environment.lang;
    }
    // Only the bare names match here; "C.UTF-8" goes on to NamesUtf8.
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return Charset::Utf8;
    }
    return NamesUtf8(locale) ? Charset::Utf8 : Charset::Ascii;
}

ColourDepth DetectColourDepth(const TerminalEnvironment& environment) {
    // This comes before the look at TERM, so COLORTERM wins even when TERM is "linux".
    if (!environment.colorTerm.empty()) {
        return ColourDepth::Sixteen;
    }
    const std::string term = Lowered(environment.term);
    // Terminals that show 30-37 with bold as the bright colours but may not know 90-97.
    constexpr std::array<std::string_view, 9> EightColourTerms = {
        "", "dumb", "linux", "cons25", "vt100", "vt102", "vt220", "ansi", "wsvt25"};
    // Whole names are compared: "linux-16color" is not in the list and gets sixteen colours.
    const bool eight =
        std::find(EightColourTerms.begin(), EightColourTerms.end(), term) != EightColourTerms.end();
    return eight ? ColourDepth::EightWithBold : ColourDepth::Sixteen;
}

DrawingAbilities DrawingAbilitiesOf(const TerminfoEntry& entry) {
    DrawingAbilities drawing;
    drawing.carriageReturn = Promises(entry.carriageReturn, CarriageReturn);
    drawing.lineFeed = Promises(entry.cursorDown, LineFeed);
    drawing.backspace = Promises(entry.cursorLeft, Backspace);
    // Sequences with numbers are compared in their terminfo form, with the parameter placeholders
    // still in place.
    drawing.cursorForward = Promises(entry.parmRightCursor, CursorForward.terminfo);
    drawing.cursorBackward = Promises(entry.parmLeftCursor, CursorBackward.terminfo);
    drawing.cursorUp = Promises(entry.parmUpCursor, CursorUp.terminfo);
    drawing.cursorDown = Promises(entry.parmDownCursor, CursorDown.terminfo);
    drawing.columnAddress = Promises(entry.columnAddress, ColumnAddress.terminfo);
    drawing.rowAddress = Promises(entry.rowAddress, RowAddress.terminfo);
    drawing.eraseLine = Promises(entry.clrEol, EraseToEndOfLine);
    drawing.eraseBelow = Promises(entry.clrEos, EraseBelow);
    drawing.eraseCharacters = Promises(entry.eraseChars, EraseCharacters.terminfo);
    drawing.backgroundColourErase = entry.backColorErase;
    drawing.repeatCharacter = Promises(entry.repeatChar, RepeatGlyph.terminfo);
    drawing.scrollRegion = Promises(entry.changeScrollRegion, ScrollRegion.terminfo);
    drawing.scrollUp = Promises(entry.parmIndex, ScrollUp.terminfo);
    drawing.scrollDown = Promises(entry.parmRindex, ScrollDown.terminfo);
    drawing.insertLines = Promises(entry.parmInsertLine, InsertLines.terminfo);
    drawing.deleteLines = Promises(entry.parmDeleteLine, DeleteLines.terminfo);
    // The same byte as for lineFeed, but checked against another capability, so an entry may
    // promise one use and not the other.
    drawing.index = Promises(entry.scrollForward, LineFeed);
    drawing.reverseIndex = Promises(entry.scrollReverse, ReverseIndex);
    return drawing;
}

TerminalAbilities DetectAbilities(const TerminalEnvironment& environment) {
    // The values stand in the order of the struct's fields. BasicDrawing replaces only a missing
    // entry; an entry that lacks carriage return turns it off.
    return TerminalAbilities{
        DetectCharset(environment), DetectColourDepth(environment),
        environment.terminfo != nullptr ? DrawingAbilitiesOf(*environment.terminfo) : BasicDrawing};
}

}  // namespace videoklub
