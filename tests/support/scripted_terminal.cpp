/*
 * Plays a scripted operator: the typing methods queue steps, and PollKey and WaitKey hand them out
 * from the front in order. A key typed ahead can be taken by either, while other keys wait for
 * WaitKey and hold back what is queued behind them. Both look for a break first, and once one is
 * taken WaitKey gives no more keys. Each wait, for a key or a delay, is recorded in the timeline
 * with the screen last shown, which the search functions at the end read back.
 */
#include "support/scripted_terminal.h"

#include <stdexcept>

#include "console/keys.h"
#include "terminal/glyph_table.h"

namespace videoklub::test {

namespace {

void AddKeys(std::deque<ScriptedTerminal::Step>& script, std::string_view characters,
             bool typedAhead) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
        Key key{static_cast<std::uint8_t>(characters[i]), 0};
        // A zero byte takes the next byte as its scan code, so the pair becomes one key. A zero at
        // the very end stays a key with scan code 0.
        if (key.character == 0 && i + 1 < characters.size()) {
            key.scanCode = static_cast<std::uint8_t>(characters[++i]);
        }
        // Only the character is tested: the same value after a zero byte is a scan code and breaks
        // nothing. A break is never marked typed ahead, or PollKey would hand it out as a key.
        const bool isBreak = key.character == static_cast<std::uint8_t>(BreakKey);
        script.push_back({key, typedAhead && !isBreak, isBreak});
    }
}

}  // namespace

ScriptedTerminal& ScriptedTerminal::Type(std::string_view characters) {
    AddKeys(script_, characters, false);
    return *this;
}

ScriptedTerminal& ScriptedTerminal::TypeAhead(std::string_view characters) {
    AddKeys(script_, characters, true);
    return *this;
}

ScriptedTerminal& ScriptedTerminal::TypeExtended(std::uint8_t scanCode) {
    script_.push_back({Key{0, scanCode}, false, false});
    return *this;
}

ScriptedTerminal& ScriptedTerminal::TypeKeys(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        // Keys given this way are queued as they are; none becomes a break, whatever its
        // character.
        script_.push_back({key, false, false});
    }
    return *this;
}

ScriptedTerminal& ScriptedTerminal::Break() {
    script_.push_back({Key{}, false, true});
    return *this;
}

std::optional<Key> ScriptedTerminal::PollKey() {
    // The result is not needed here: the call removes a break at the front, with the typed-ahead
    // keys behind it, before the front is examined.
    TakeBreak();
    if (!script_.empty() && script_.front().typedAhead) {
        const Key key = script_.front().key;
        script_.pop_front();
        return key;
    }
    return std::nullopt;
}

void ScriptedTerminal::Wait(std::uint16_t milliseconds) {
    waits.push_back(milliseconds);
    timeline.push_back({shown.empty() ? ScreenImage{} : shown.back(), true, milliseconds});
}

std::optional<Key> ScriptedTerminal::WaitKey() {
    // Recorded before the script is looked at, so a wait that ends without a key counts too. With
    // no screen shown yet, a default image is recorded, as back() needs a non-empty container.
    timeline.push_back({shown.empty() ? ScreenImage{} : shown.back(), false, 0});
    if (TakeBreak() || script_.empty()) {
        return std::nullopt;
    }
    const Key key = script_.front().key;
    script_.pop_front();
    return key;
}

bool ScriptedTerminal::TakeBreak() {
    if (!broken_ && !script_.empty() && script_.front().isBreak) {
        script_.pop_front();
        broken_ = true;
        // A break discards the keys typed ahead of it.
        while (!script_.empty() && script_.front().typedAhead) {
            script_.pop_front();
        }
    }
    // The flag is never reset here, so later calls report the break again and take no second one.
    return broken_;
}

std::string RowText(const ScreenImage& screen, int row) {
    return TextAt(screen, 1, row, ScreenColumns);
}

std::string TextAt(const ScreenImage& screen, int column, int row, int length) {
    std::string text;
    for (int c = column; c < column + length && c <= ScreenColumns; ++c) {
        text.push_back(static_cast<char>(screen.At(c, row).character));
    }
    return text;
}

std::string Cp437(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes.push_back(utf8[i++]);
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The shift leaves the payload bits of the lead byte. For "═", bytes E2 95 90, the length
        // is 3 and the mask 0x0F, giving 2; the next bytes add six bits each, 0x95 and then
        // 0x2550.
        char32_t code = lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        const auto byte = UnicodeToCp437(code);
        if (!byte) {
            throw std::invalid_argument("no code-page-437 byte for this text");
        }
        bytes.push_back(static_cast<char>(*byte));
        i += static_cast<std::size_t>(length);
    }
    return bytes;
}

// The pointer leads into the timeline passed in, so it holds only while that vector lives and is
// not changed; null means that no entry matches.
const ScreenImage* FirstScreenShowing(const std::vector<Shown>& timeline, int column, int row,
                                      std::string_view text) {
    const std::string wanted = Cp437(text);
    for (const Shown& shown : timeline) {
        if (TextAt(shown.screen, column, row, static_cast<int>(wanted.size())) == wanted) {
            return &shown.screen;
        }
    }
    return nullptr;
}

int WaitsWithCursorAt(const std::vector<Shown>& timeline, int column, int row) {
    int count = 0;
    for (const Shown& shown : timeline) {
        if (!shown.delay && shown.screen.cursorColumn == column && shown.screen.cursorRow == row) {
            ++count;
        }
    }
    return count;
}

}  // namespace videoklub::test
