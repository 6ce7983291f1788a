// The key decoder's state machine.
#include "terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <system_error>

#include "terminal/glyph_table.h"

namespace videoklub {
namespace {

constexpr std::uint8_t Bell = 0x07;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t Cancel = 0x18;  // CAN and SUB abort a control string
constexpr std::uint8_t Substitute = 0x1A;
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
constexpr std::size_t MaxKeptParameters = 16;

constexpr Key Extended(std::uint8_t scanCode) {
    return Key{0, scanCode};
}
constexpr Key Character(std::uint8_t character) {
    return Key{character, 0};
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

// Only plain numeric parameters ("1;5") belong to keys; private markers and intermediates
// belong to reports and replies, which are swallowed.
bool IsPlainParameterList(std::string_view parameters) {
    for (const char c : parameters) {
        if (!((c >= '0' && c <= '9') || c == ';')) {
            return false;
        }
    }
    return true;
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

// Keeps a parameter or intermediate byte of the sequence being read; a sequence too long for
// any key is marked so that it is swallowed.
void KeepParameter(std::string& parameters, std::uint8_t byte) {
    if (parameters.size() < MaxKeptParameters) {
        parameters.push_back(static_cast<char>(byte));
    } else {
        parameters.back() = '?';
    }
}

}  // namespace

KeyDecoder::KeyDecoder(InputEncoding encoding) : encoding_(encoding) {}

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
    if (state_ == State::Escape) {
        keys.push_back(Character(EscapeKey));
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
            if (parameters_.empty() && byte == '[') {
                state_ = State::CsiLinux;
            } else if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
                KeepParameter(parameters_, byte);
            } else if (IsFinalByte(byte)) {
                state_ = State::Ground;
                FinishCsi(byte, keys);
            } else {
                state_ = State::Ground;  // a control byte breaks the sequence off
                TakeGround(byte, keys);
            }
            return;
        case State::CsiLinux:
            state_ = State::Ground;
            if (IsFinalByte(byte)) {
                // The Linux console's F1-F5: CSI [ A to CSI [ E.
                if (byte >= 'A' && byte <= 'E') {
                    keys.push_back(Extended(static_cast<std::uint8_t>(ScanCode::F1 + byte - 'A')));
                }
            } else {
                TakeGround(byte, keys);
            }
            return;
        case State::Ss3:
            if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
                KeepParameter(parameters_, byte);
            } else if (IsFinalByte(byte)) {
                state_ = State::Ground;
                FinishSs3(byte, keys);
            } else {
                state_ = State::Ground;
                TakeGround(byte, keys);
            }
            return;
        case State::String:
            if (byte == Bell || byte == Cancel || byte == Substitute) {
                state_ = State::Ground;
            } else if (byte == EscapeKey) {
                state_ = State::StringEscape;
            } else if (byte == BreakKey) {
                state_ = State::Ground;
                TakeGround(byte, keys);
            }
            return;
        case State::StringEscape:
            if (byte == '\\') {
                state_ = State::Ground;  // ST ends the string
            } else {
                // The Escape began a sequence of its own.
                state_ = State::Escape;
                TakeEscape(byte, keys);
            }
            return;
        case State::Utf8:
            if (byte >= 0x80 && byte <= 0xBF) {
                codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
                if (--continuationBytesLeft_ == 0) {
                    state_ = State::Ground;
                    if (codePoint_ >= smallestCodePoint_) {
                        if (const auto cp437 = UnicodeToCp437(codePoint_)) {
                            keys.push_back(Character(*cp437));
                        }
                    }
                }
            } else {
                state_ = State::Ground;  // an unfinished character is dropped
                TakeGround(byte, keys);
            }
            return;
    }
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
        StartUtf8(byte);
    }
}

void KeyDecoder::StartUtf8(std::uint8_t byte) {
    constexpr char32_t SmallestTwoByte = 0x80;
    constexpr char32_t SmallestThreeByte = 0x800;
    constexpr char32_t SmallestFourByte = 0x10000;
    if (byte >= 0xC2 && byte <= 0xDF) {
        codePoint_ = byte & 0x1F;
        continuationBytesLeft_ = 1;
        smallestCodePoint_ = SmallestTwoByte;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0F;
        continuationBytesLeft_ = 2;
        smallestCodePoint_ = SmallestThreeByte;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        codePoint_ = byte & 0x07;
        continuationBytesLeft_ = 3;
        smallestCodePoint_ = SmallestFourByte;
    } else {
        return;  // not a lead byte: dropped
    }
    state_ = State::Utf8;
}

void KeyDecoder::TakeEscape(std::uint8_t byte, std::vector<Key>& keys) {
    parameters_.clear();
    switch (byte) {
        case '[':
            state_ = State::Csi;
            return;
        case 'O':
            state_ = State::Ss3;
            return;
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            state_ = State::String;
            return;
        default:
            // An Escape that starts no sequence is the Escape key, and the byte after it (a
            // letter, a digit, a blank, another Escape that may start a sequence of its own) a
            // key of its own, however quickly it was typed: no key is ever swallowed.
            keys.push_back(Character(EscapeKey));
            state_ = State::Ground;
            TakeGround(byte, keys);
            return;
    }
}

void KeyDecoder::FinishCsi(std::uint8_t final, std::vector<Key>& keys) const {
    if (!IsPlainParameterList(parameters_)) {
        return;
    }
    std::optional<std::uint8_t> scanCode;
    const int first = FirstParameter(parameters_);
    if (final == '~') {
        scanCode = TildeKey(first);
    } else if (first == 1) {
        // Keys send their letter with no number or 1 (then the modifiers); CSI 24;80 R and
        // the like are replies, not F3.
        scanCode = final == 'Z' ? std::optional(ScanCode::ShiftTab) : LetterKey(final);
    }
    if (scanCode) {
        keys.push_back(Extended(*scanCode));
    }
}

void KeyDecoder::FinishSs3(std::uint8_t final, std::vector<Key>& keys) const {
    // The numeric keypad in application mode: SS3 j to SS3 y, and SS3 M for its Enter.
    constexpr std::string_view KeypadCharacters = "*+,-./0123456789";
    constexpr std::uint8_t FirstKeypadFinal = 'j';
    if (!IsPlainParameterList(parameters_)) {
        return;
    }
    if (final == 'M') {
        keys.push_back(Character(EnterKey));
    } else if (final >= FirstKeypadFinal && final < FirstKeypadFinal + KeypadCharacters.size()) {
        keys.push_back(
            Character(static_cast<std::uint8_t>(KeypadCharacters[final - FirstKeypadFinal])));
    } else if (const auto scanCode = LetterKey(final)) {
        keys.push_back(Extended(*scanCode));
    }
}

}  // namespace videoklub
