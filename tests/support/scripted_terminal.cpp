#include "support/scripted_terminal.h"

#include <stdexcept>

namespace videoklub::test {

namespace {

void AddKeys(std::deque<ScriptedTerminal::Step>& script, std::string_view characters,
             bool typedAhead) {
    for (std::size_t i = 0; i < characters.size(); ++i) {
        Key key{static_cast<std::uint8_t>(characters[i]), 0};
        if (key.character == 0 && i + 1 < characters.size()) {
            key.scanCode = static_cast<std::uint8_t>(characters[++i]);
        }
        script.push_back({key, typedAhead, false});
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

ScriptedTerminal& ScriptedTerminal::Break() {
    script_.push_back({Key{}, false, true});
    return *this;
}

std::optional<Key> ScriptedTerminal::PollKey() {
    TakeBreak();
    if (!script_.empty() && script_.front().typedAhead) {
        const Key key = script_.front().key;
        script_.pop_front();
        return key;
    }
    return std::nullopt;
}

std::optional<Key> ScriptedTerminal::WaitKey() {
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
    struct Glyph {
        std::string_view utf8;
        unsigned char code;
    };
    static constexpr Glyph Glyphs[] = {
        {"╔", 201}, {"═", 205}, {"╗", 187}, {"║", 186}, {"╚", 200},
        {"╝", 188}, {"╠", 204}, {"╣", 185}, {"─", 196},
    };
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            bytes.push_back(utf8[i++]);
            continue;
        }
        bool found = false;
        for (const Glyph& glyph : Glyphs) {
            if (utf8.substr(i, glyph.utf8.size()) == glyph.utf8) {
                bytes.push_back(static_cast<char>(glyph.code));
                i += glyph.utf8.size();
                found = true;
                break;
            }
        }
        if (!found) {
            throw std::invalid_argument("no code-page-437 byte for this text");
        }
    }
    return bytes;
}

}  // namespace videoklub::test
