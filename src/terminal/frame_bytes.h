// The bytes of one frame as the renderer builds them: a buffer of a fixed size, allocated
// once, written byte by byte through an end pointer (a frame is thousands of small writes).
// A few bytes are kept free before the frame for a sequence that turns out to be needed
// first only once the frame is built. Every write is checked against the end of the buffer
// in the debug build.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "terminal/escape_sequences.h"
#include "terminal/glyph_table.h"

namespace videoklub {

class FrameBytes {
  public:
    // Room for a frame of `capacity` bytes and `front` bytes before it.
    FrameBytes(std::size_t capacity, std::size_t front)
        : buffer_(front + capacity), front_(front), limit_(buffer_.data() + buffer_.size()) {
        Clear();
    }

    // Starts a new frame.
    void Clear() { end_ = buffer_.data() + front_; }
    bool Empty() const { return end_ == buffer_.data() + front_; }

    void Put(std::string_view bytes) {
        Check(bytes.size());
        std::memcpy(end_, bytes.data(), bytes.size());
        end_ += bytes.size();
    }
    void Put(char byte) {
        Check(1);
        *end_++ = byte;
    }
    // All four bytes are copied, which is quicker than the length; only the length counts.
    void Put(const GlyphBytes& glyph) {
        Check(glyph.bytes.size());
        std::memcpy(end_, glyph.bytes.data(), glyph.bytes.size());
        end_ += glyph.length;
    }
    // A number in a sequence: below 1000 (room for three digits is asked for any number).
    void PutNumber(int value) {
        assert(value >= 0 && value < 1000);
        Check(3);
        if (value >= 100) {
            *end_++ = static_cast<char>('0' + value / 100);
            value %= 100;
            *end_++ = static_cast<char>('0' + value / 10);
        } else if (value >= 10) {
            *end_++ = static_cast<char>('0' + value / 10);
        }
        *end_++ = static_cast<char>('0' + value % 10);
    }
    // ESC [ n final, n left out when 1 (its default).
    void PutNumbered(int count, const NumberedSequence& sequence) {
        Put(ControlSequenceIntroducer);
        if (count != 1) {
            PutNumber(count);
        }
        Put(sequence.final);
    }
    // ESC [ a ; b final.
    void PutNumbered(int first, int second, const NumberedSequence& sequence) {
        Put(ControlSequenceIntroducer);
        PutNumber(first);
        Put(';');
        PutNumber(second);
        Put(sequence.final);
    }
    // The cursor position sequence for the cell, the parts that are 1 left out.
    void PutCursorPosition(int column, int row) {
        Put(ControlSequenceIntroducer);
        if (row != 1 || column != 1) {
            PutNumber(row);
        }
        if (column != 1) {
            Put(';');
            PutNumber(column);
        }
        Put(CursorPosition.final);
    }

    // The frame built, with `first` put before it (it must fit the room kept in front).
    std::string_view Bytes(std::string_view first = {}) {
        assert(first.size() <= front_);
        char* const start = buffer_.data() + front_ - first.size();
        if (!first.empty()) {
            std::memcpy(start, first.data(), first.size());
        }
        return {start, static_cast<std::size_t>(end_ - start)};
    }

  private:
    void Check([[maybe_unused]] std::size_t bytes) const {
        assert(bytes <= static_cast<std::size_t>(limit_ - end_) && "frame buffer overrun");
    }

    std::vector<char> buffer_;
    std::size_t front_;
    char* limit_;
    char* end_ = nullptr;
};

}  // namespace videoklub
