// The console's only door to the outside world: it shows the screen image, hands over keys,
// tells today's date, waits, and reports a pending break. TtyTerminal is the real terminal;
// the tests use ScriptedTerminal.
#pragma once

#include <cstdint>
#include <optional>

#include "console/screen_image.h"

namespace videoklub {

// One key as a PC keyboard gives it: a character, or character 0 and the scan code of a key
// without a character of its own (function, cursor and Alt keys; scan code 0 for a key the
// terminal sent that the program has no code for). A character the code page lacks may come
// as two or three plain characters (Đ as "Dj", … as "..."): the second stands in
// `nextCharacter`, the third in `thirdCharacter`; they are one key and are taken only whole.
// A character that has no form to be kept in is `refused`: it is one key without a character
// of its own (0, scan code 0), and no line takes it.
struct Key {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    std::uint8_t nextCharacter = 0;
    std::uint8_t thirdCharacter = 0;
    bool refused = false;
    bool operator==(const Key&) const = default;
};

struct CalendarDate {
    std::uint16_t year = 1980;
    std::uint16_t month = 1;
    std::uint16_t day = 1;
    std::uint16_t dayOfWeek = 0;  // 0 Sunday to 6 Saturday
};

class Terminal {
  public:
    virtual ~Terminal() = default;

    // Makes the terminal show the image. The console calls it when it is about to wait for a
    // key and no key is typed ahead, and before every delay.
    virtual void Show(const ScreenImage& screen) = 0;
    // A key already typed, if there is one; never blocks.
    virtual std::optional<Key> PollKey() = 0;
    // Waits for the next key. Empty when no key will come: a break is pending, or the input
    // has ended.
    virtual std::optional<Key> WaitKey() = 0;
    // Waits the given milliseconds; keys typed meanwhile stay for the next read. Returns early
    // when a break arrives.
    virtual void Wait(std::uint16_t milliseconds) = 0;
    virtual CalendarDate Today() = 0;
    // Rings the terminal's bell: a key was not taken.
    virtual void Bell() = 0;
    // True once the operator has asked to break the program (Ctrl-C, SIGINT). The terminal
    // discards the keys typed ahead of the break.
    virtual bool BreakPending() = 0;
    // Whether the pending break came from outside (a SIGTERM, a hang-up, a terminal gone)
    // rather than from the operator (Ctrl-C, SIGINT).
    virtual bool BreakFromOutside() { return false; }
};

}  // namespace videoklub
