// The key decoder's state machine.
#include "terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <system_error>

#include "terminal/glyph_table.h"
#include "terminal/letter_folding.h"
#include "terminal/punctuation_folding.h"

namespace videoklub {
namespace {

constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t Delete = 0x7F;
constexpr std::uint8_t Null = 0x00;

// Bytes of a control sequence (ECMA-48).
constexpr bool IsParameterByte(std::uint8_t byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
constexpr bool IsIntermediateByte(std::uint8_t byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
constexpr bool IsFinalByte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

constexpr Key Extended(std::uint8_t scanCode) {
    return Key{0, scanCode};
}
constexpr Key Character(std::uint8_t character) {
    return Key{character, 0};
}
constexpr Key Refused() {
    return Key{.refused = true};
}
// A complete sequence of a key the program has no code for: one key, without a character.
constexpr Key UnknownKey() {
    return Extended(ScanCode::NoCode);
}

// One key for the one to three plain characters a character is kept as; refused for none.
Key KeyOfPlainCharacters(std::string_view plain) {
    const auto at = [&](std::size_t i) {
        return i < plain.size() ? static_cast<std::uint8_t>(plain[i]) : std::uint8_t{0};
    };
    constexpr std::size_t MostCharacters = 3;
    if (plain.empty() || plain.size() > MostCharacters) {
        return Refused();
    }
    return Key{.character = at(0), .nextCharacter = at(1), .thirdCharacter = at(2)};
}

// The key of a character typed: its plain ASCII mark for typographic punctuation and spaces,
// else its code-page-437 byte, else its plain Latin letters, else refused. Characters below
// 128 come here only in overlong forms, which are refused.
Key KeyOfCharacter(char32_t character) {
    constexpr char32_t FirstNonAscii = 0x80;
    if (character < FirstNonAscii) {
        return Refused();
    }
    if (const std::string_view marks = PlainPunctuation(character); !marks.empty()) {
        return KeyOfPlainCharacters(marks);
    }
    if (const auto cp437 = UnicodeToCp437(character)) {
        return Character(*cp437);
    }
    return KeyOfPlainCharacters(PlainLatinLetters(character));
}

// The keys of CSI n ~.
std::optional<std::uint8_t> TildeKey(int number) {
    switch (number) {
        case 1:
        case 7:
            return ScanCode::Home;
        case 2:
            return ScanCode::Insert;
        case 3:
            return ScanCode::Delete;
        case 4:
        case 8:
            return ScanCode::End;
        case 5:
            return ScanCode::PageUp;
        case 6:
            return ScanCode::PageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:  // F1-F5
            return static_cast<std::uint8_t>(ScanCode::F1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:  // F6-F10
            return static_cast<std::uint8_t>(ScanCode::F1 + 5 + (number - 17));
        case 23:
            return ScanCode::F11;
        case 24:
            return ScanCode::F12;
        default:
            return std::nullopt;
    }
}

// Cursor keys and the F1-F4 finals shared by the CSI and SS3 forms.
std::optional<std::uint8_t> LetterKey(std::uint8_t final) {
    switch (final) {
        case 'A':
            return ScanCode::Up;
        case 'B':
            return ScanCode::Down;
        case 'C':
            return ScanCode::Right;
        case 'D':
            return ScanCode::Left;
        case 'H':
            return ScanCode::Home;
        case 'F':
            return ScanCode::End;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return static_cast<std::uint8_t>(ScanCode::F1 + (final - 'P'));
        default:
            return std::nullopt;
    }
}

// Only plain numeric parameters, a number and its modifiers ("1;5"), belong to the keys the
// program knows; private markers, intermediates and longer lists belong to none of them.
bool IsPlainParameterList(std::string_view parameters) {
    int separators = 0;
    for (const char c : parameters) {
        if (c == ';') {
            ++separators;
        } else if (!(c >= '0' && c <= '9')) {
            return false;
        }
    }
    constexpr int MaxKeySeparators = 1;
    return separators <= MaxKeySeparators;
}

// The first parameter, 1 when left out, 0 (no key's number) when too large to read.
// Modifiers after it are ignored: Ctrl-Up is Up.
int FirstParameter(std::string_view parameters) {
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    if (first.empty()) {
        return 1;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), value);
    return error == std::errc{} && end == first.data() + first.size() ? value : 0;
}

}  // namespace

KeyDecoder::KeyDecoder(InputEncoding encoding, const UpperHalf& upperHalf)
    : encoding_(encoding), upperHalf_(upperHalf) {}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
    for (const char byte : bytes) {
        Take(static_cast<std::uint8_t>(byte), keys);
    }
}

std::optional<int> KeyDecoder::PendingTimeoutMs() const {
    switch (state_) {
        case State::Ground:
            return std::nullopt;
        case State::Escape:
            return LoneEscapeTimeoutMs;
        default:
            return SequenceTimeoutMs;
    }
}

void KeyDecoder::Expire(std::vector<Key>& keys) {
    switch (state_) {
        case State::Ground:
            break;
        case State::Escape:
            keys.push_back(Character(EscapeKey));
            break;
        case State::Csi:
        case State::CsiLinux:
        case State::Ss3:
            GiveBack(keys);
            break;
        case State::Utf8:
            keys.push_back(Refused());
            break;
    }
    state_ = State::Ground;
}

void KeyDecoder::Take(std::uint8_t byte, std::vector<Key>& keys) {
    switch (state_) {
        case State::Ground:
            TakeGround(byte, keys);
            return;
        case State::Escape:
            TakeEscape(byte, keys);
            return;
        case State::Csi:
        case State::Ss3:
            TakeSequence(byte, keys);
            return;
        case State::CsiLinux:
            if (IsFinalByte(byte)) {
                // The Linux console's F1-F5: CSI [ A to CSI [ E.
                state_ = State::Ground;
                keys.push_back(byte >= 'A' && byte <= 'E'
                                   ? Extended(static_cast<std::uint8_t>(ScanCode::F1 + byte - 'A'))
                                   : UnknownKey());
            } else {
                GiveBack(keys);
                TakeGround(byte, keys);
            }
            return;
        case State::Utf8:
            if (byte >= 0x80 && byte <= 0xBF) {
                codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
                if (--continuationBytesLeft_ == 0) {
                    state_ = State::Ground;
                    constexpr char32_t FirstSurrogate = 0xD800;
                    constexpr char32_t LastSurrogate = 0xDFFF;
                    constexpr char32_t LastCharacter = 0x10FFFF;
                    const bool valid =
                        codePoint_ >= smallestCodePoint_ && codePoint_ <= LastCharacter &&
                        !(codePoint_ >= FirstSurrogate && codePoint_ <= LastSurrogate);
                    keys.push_back(valid ? KeyOfCharacter(codePoint_) : Refused());
                }
            } else {
                // A character broken off is refused; the byte is a key of its own.
                state_ = State::Ground;
                keys.push_back(Refused());
                TakeGround(byte, keys);
            }
            return;
    }
}

void KeyDecoder::TakeSequence(std::uint8_t byte, std::vector<Key>& keys) {
    if (state_ == State::Csi && sequence_ == "[" && byte == '[') {
        state_ = State::CsiLinux;
        sequence_.push_back('[');
    } else if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
        if (sequence_.size() > MaxSequenceParameters) {
            // Longer than any key: the bytes are keys typed, not a sequence.
            GiveBack(keys);
            TakeGround(byte, keys);
        } else {
            sequence_.push_back(static_cast<char>(byte));
        }
    } else if (IsFinalByte(byte)) {
        const bool csi = state_ == State::Csi;
        state_ = State::Ground;
        if (csi) {
            FinishCsi(byte, keys);
        } else {
            FinishSs3(byte, keys);
        }
    } else {
        // A byte that belongs to no sequence breaks it off: what came before it is given back.
        GiveBack(keys);
        TakeGround(byte, keys);
    }
}

// The Escape and every byte after it come out as the keys they are; none is swallowed.
void KeyDecoder::GiveBack(std::vector<Key>& keys) {
    state_ = State::Ground;
    keys.push_back(Character(EscapeKey));
    for (const char byte : sequence_) {
        keys.push_back(Character(static_cast<std::uint8_t>(byte)));
    }
    sequence_.clear();
}

void KeyDecoder::TakeGround(std::uint8_t byte, std::vector<Key>& keys) {
    if (byte == EscapeKey) {
        state_ = State::Escape;
    } else if (byte == Delete) {
        keys.push_back(Character(BackspaceKey));
    } else if (byte == CarriageReturn || byte == LineFeed) {
        keys.push_back(Character(EnterKey));
    } else if (byte == Null) {
        keys.push_back(Extended(ScanCode::CtrlAt));
    } else if (byte < 0x80 || encoding_ == InputEncoding::Bytes) {
        keys.push_back(Character(byte));
    } else if (encoding_ == InputEncoding::Utf8) {
        StartUtf8(byte, keys);
    } else {
        const char32_t character = upperHalf_[byte - 0x80];
        keys.push_back(character != 0 ? KeyOfCharacter(character) : Refused());
    }
}

void KeyDecoder::StartUtf8(std::uint8_t byte, std::vector<Key>& keys) {
    constexpr char32_t SmallestTwoByte = 0x80;
    constexpr char32_t SmallestThreeByte = 0x800;
    constexpr char32_t SmallestFourByte = 0x10000;
    if (byte >= 0xC0 && byte <= 0xDF) {
        codePoint_ = byte & 0x1F;
        continuationBytesLeft_ = 1;
        smallestCodePoint_ = SmallestTwoByte;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0F;
        continuationBytesLeft_ = 2;
        smallestCodePoint_ = SmallestThreeByte;
    } else if (byte >= 0xF0 && byte <= 0xF7) {
        codePoint_ = byte & 0x07;
        continuationBytesLeft_ = 3;
        smallestCodePoint_ = SmallestFourByte;
    } else {
        keys.push_back(Refused());  // a lone continuation byte, or no lead byte at all
        return;
    }
    state_ = State::Utf8;
}

void KeyDecoder::TakeEscape(std::uint8_t byte, std::vector<Key>& keys) {
    sequence_.clear();
    switch (byte) {
        case '[':
            state_ = State::Csi;
            sequence_.push_back('[');
            return;
        case 'O':
            state_ = State::Ss3;
            sequence_.push_back('O');
            return;
        default:
            // An Escape that starts no sequence is the Escape key, and the byte after it (a
            // letter, a digit, a blank, another Escape that may start a sequence of its own) a
            // key of its own, however quickly it was typed: no key is ever swallowed. The
            // program asks the terminal for nothing, so no reply or control string comes:
            // P, X, ], ^ and _ are keys here too.
            keys.push_back(Character(EscapeKey));
            state_ = State::Ground;
            TakeGround(byte, keys);
            return;
    }
}

void KeyDecoder::FinishCsi(std::uint8_t final, std::vector<Key>& keys) const {
    const std::string_view parameters = std::string_view(sequence_).substr(1);
    // The markers around pasted text (CSI 200 ~ and CSI 201 ~) are no keys: the text between
    // them is typed.
    if (final == '~' && (parameters == "200" || parameters == "201")) {
        return;
    }
    if (!IsPlainParameterList(parameters)) {
        keys.push_back(UnknownKey());
        return;
    }
    std::optional<std::uint8_t> scanCode;
    const int first = FirstParameter(parameters);
    if (final == '~') {
        scanCode = TildeKey(first);
    } else if (first == 1) {
        // Keys send their letter with no number or 1 (then the modifiers); CSI 24;80 R and
        // the like are no key the program knows, not F3.
        scanCode = final == 'Z' ? std::optional(ScanCode::ShiftTab) : LetterKey(final);
    }
    keys.push_back(scanCode ? Extended(*scanCode) : UnknownKey());
}

void KeyDecoder::FinishSs3(std::uint8_t final, std::vector<Key>& keys) const {
    // The numeric keypad in application mode: SS3 j to SS3 y, and SS3 M for its Enter.
    constexpr std::string_view KeypadCharacters = "*+,-./0123456789";
    constexpr std::uint8_t FirstKeypadFinal = 'j';
    const auto scanCode = LetterKey(final);
    if (!IsPlainParameterList(std::string_view(sequence_).substr(1))) {
        keys.push_back(UnknownKey());
    } else if (final == 'M') {
        keys.push_back(Character(EnterKey));
    } else if (final >= FirstKeypadFinal && final < FirstKeypadFinal + KeypadCharacters.size()) {
        keys.push_back(
            Character(static_cast<std::uint8_t>(KeypadCharacters[final - FirstKeypadFinal])));
    } else {
        // SS3 and a letter of no key (SS3 K, SS3 L) is one key without a character: the
        // bytes after it are keys of their own.
        keys.push_back(scanCode ? Extended(*scanCode) : UnknownKey());
    }
}

}  // namespace videoklub
