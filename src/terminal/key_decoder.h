// Turns the bytes a terminal sends into PC keys: characters as themselves, the terminal's
// sequences for cursor, editing and function keys as 0 and the PC scan code, UTF-8 (or the
// locale's 8-bit character set) as the code-page-437 byte, typographic punctuation and spaces
// as their plain ASCII marks, a letter the code page lacks as its plain Latin letters, anything
// else as a refused key. Every key pressed is one key, never none and never two. The result
// never depends on how the bytes were split between reads; only a lone Escape and a sequence
// broken off need the clock, through PendingTimeoutMs and Expire.
//
// Escape followed at once by another byte is two keys, Escape and that byte's (Alt held with a
// key sends the same), with the exceptions of what a terminal sends for a key: ESC [ with its
// parameters and one final byte (CSI), and ESC O with one final byte (SS3). Such a sequence,
// complete, is the key it names; one the program knows no key for is one key without a
// character (0 and ScanCode::NoCode), and the bytes after it are keys of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/terminal.h"

namespace videoklub {

// How the input's bytes above 127 are read.
enum class InputEncoding {
    Utf8,      // a UTF-8 terminal: UTF-8 characters
    EightBit,  // a terminal with another character set: each byte a character of that set
    Bytes,     // a file of keys: bytes above 127 are code-page-437 bytes
};

// The characters of the bytes 128 to 255 in an 8-bit character set; 0 where the set has none.
using UpperHalf = std::array<char32_t, 128>;

// After a lone Escape this long without another byte, it is the Escape key. An Escape followed
// by a byte that starts no sequence is the Escape key at once, and that byte a key of its own.
inline constexpr int LoneEscapeTimeoutMs = 50;
// An unfinished sequence gives its bytes back as keys (an unfinished UTF-8 character is refused)
// after this long without a byte.
inline constexpr int SequenceTimeoutMs = 500;
// No key's sequence is longer: a CSI or SS3 whose parameters run past this gives its bytes
// back as keys.
inline constexpr std::size_t MaxSequenceParameters = 32;

class KeyDecoder {
  public:
    // `upperHalf` is the character set's upper half for InputEncoding::EightBit; a byte it
    // leaves at 0 is refused.
    explicit KeyDecoder(InputEncoding encoding, const UpperHalf& upperHalf = {});

    // Decodes the bytes, appending every key they complete to `keys`. Bytes of an unfinished
    // sequence are kept for the next call. Decoded keys: DEL (127) and Ctrl-H are Backspace
    // (8), CR and LF Enter (13), NUL 0 and 3 (Ctrl-@), other control bytes themselves; a
    // complete CSI or SS3 sequence of no key the program knows is one key 0 and
    // ScanCode::NoCode, save the markers around pasted text, which are none; a CSI or SS3
    // broken off by a byte that belongs to no sequence, or longer than any key's, gives its
    // bytes back as keys; Escape before any other byte (P, X, ], ^ and _ included) is the
    // Escape key and then that byte's key; Ctrl-C ends any unfinished sequence and comes out
    // as itself. A character the code page lacks is its plain ASCII mark or its plain Latin
    // letters (one key of up to three characters), else a refused key; so is every broken
    // UTF-8 form.
    void Feed(std::string_view bytes, std::vector<Key>& keys);

    // How long to wait after the last byte before calling Expire; empty when nothing is
    // pending. LoneEscapeTimeoutMs after a lone Escape, SequenceTimeoutMs inside a sequence.
    std::optional<int> PendingTimeoutMs() const;

    // The time is up (or the input has ended): a lone Escape becomes the Escape key, an
    // unfinished sequence gives its bytes back as keys, an unfinished character is refused.
    void Expire(std::vector<Key>& keys);

  private:
    enum class State { Ground, Escape, Csi, CsiLinux, Ss3, Utf8 };

    void Take(std::uint8_t byte, std::vector<Key>& keys);
    void TakeGround(std::uint8_t byte, std::vector<Key>& keys);
    void TakeEscape(std::uint8_t byte, std::vector<Key>& keys);
    void TakeSequence(std::uint8_t byte, std::vector<Key>& keys);
    void GiveBack(std::vector<Key>& keys);
    void FinishCsi(std::uint8_t final, std::vector<Key>& keys) const;
    void FinishSs3(std::uint8_t final, std::vector<Key>& keys) const;
    void StartUtf8(std::uint8_t byte, std::vector<Key>& keys);

    InputEncoding encoding_;
    UpperHalf upperHalf_;
    State state_ = State::Ground;
    // The bytes after the Escape of the CSI or SS3 sequence being read: "[" or "O", then its
    // parameter and intermediate bytes.
    std::string sequence_;
    // The UTF-8 character being read: its code so far and the continuation bytes it lacks.
    char32_t codePoint_ = 0;
    int continuationBytesLeft_ = 0;
    char32_t smallestCodePoint_ = 0;
};

}  // namespace videoklub
