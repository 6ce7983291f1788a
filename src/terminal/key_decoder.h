// Turns the bytes a terminal sends into PC keys: characters as themselves, the terminal's
// sequences for cursor, editing and function keys as 0 and the PC scan code, UTF-8 as the
// code-page-437 byte. The result never depends on how the bytes were split between reads;
// only a lone Escape needs the clock, through PendingTimeoutMs and Expire.
#pragma once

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
    Utf8,   // a UTF-8 terminal: UTF-8 characters
    Ascii,  // a terminal with another character set: bytes above 127 dropped
    Bytes,  // a file of keys: bytes above 127 are code-page-437 bytes
};

// After a lone Escape this long without another byte, it is the Escape key. An Escape followed
// by a byte that starts no sequence is the Escape key at once, and that byte a key of its own.
inline constexpr int LoneEscapeTimeoutMs = 50;
// An unfinished sequence (or UTF-8 character) is dropped after this long without a byte.
inline constexpr int SequenceTimeoutMs = 500;

class KeyDecoder {
  public:
    explicit KeyDecoder(InputEncoding encoding);

    // Decodes the bytes, appending every key they complete to `keys`. Bytes of an unfinished
    // sequence are kept for the next call. Decoded keys: DEL (127) and Ctrl-H are Backspace
    // (8), CR and LF Enter (13), NUL 0 and 3 (Ctrl-@), other control bytes themselves;
    // unknown CSI, SS3, OSC, DCS, SOS, PM and APC sequences are swallowed whole; Escape before
    // any other byte is the Escape key and then that byte's key (Alt held with a key comes as
    // the two keys); Ctrl-C ends any unfinished sequence and comes out as itself.
    void Feed(std::string_view bytes, std::vector<Key>& keys);

    // How long to wait after the last byte before calling Expire; empty when nothing is
    // pending. LoneEscapeTimeoutMs after a lone Escape, SequenceTimeoutMs inside a sequence.
    std::optional<int> PendingTimeoutMs() const;

    // The time is up (or the input has ended): a lone Escape becomes the Escape key, an
    // unfinished sequence is dropped.
    void Expire(std::vector<Key>& keys);

  private:
    enum class State { Ground, Escape, Csi, CsiLinux, Ss3, String, StringEscape, Utf8 };

    void Take(std::uint8_t byte, std::vector<Key>& keys);
    void TakeGround(std::uint8_t byte, std::vector<Key>& keys);
    void TakeEscape(std::uint8_t byte, std::vector<Key>& keys);
    void FinishCsi(std::uint8_t final, std::vector<Key>& keys) const;
    void FinishSs3(std::uint8_t final, std::vector<Key>& keys) const;
    void StartUtf8(std::uint8_t byte);

    InputEncoding encoding_;
    State state_ = State::Ground;
    // Parameter and intermediate bytes of the CSI or SS3 sequence being read.
    std::string parameters_;
    // The UTF-8 character being read: its code so far and the continuation bytes it lacks.
    char32_t codePoint_ = 0;
    int continuationBytesLeft_ = 0;
    char32_t smallestCodePoint_ = 0;
};

}  // namespace videoklub
