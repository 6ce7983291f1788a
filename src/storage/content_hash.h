// The hash of a data file's contents and of the journal's header and entries: XXH3 with 64
// bits (libxxhash), over bytes handed over in any pieces. 64 bits are what the journal's
// identities and entries keep; against a change by accident (a torn write, a byte flipped, a
// file of other contents) a chance of one in 2^64 to miss it is more than enough, and nothing
// here has to hold against someone who forges a file on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace videoklub {

class ContentHash {
  public:
    // The same bytes give the same value however they are cut; another seed gives another
    // value for the same bytes.
    explicit ContentHash(std::uint64_t seed = 0);
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view bytes);
    // The hash of everything added so far (more may still be added).
    std::uint64_t Value() const;

  private:
    // The library's streaming state (XXH3_state_t), kept here so that no hash takes memory of
    // the heap; its size is checked against the library's where it is used.
    static constexpr std::size_t StateSize = 640;
    alignas(64) unsigned char state_[StateSize];
    bool wide_;  // the state is the one of the hash taken with AVX2
};

}  // namespace videoklub
