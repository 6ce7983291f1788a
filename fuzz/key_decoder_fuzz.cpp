// The key decoder on arbitrary bytes: the keys do not depend on how the bytes are cut between
// reads (all at once, one by one, or in pieces the input chooses); every key is a character,
// 0 and a scan code (0 for a sequence of no key the program knows), two or three plain ASCII
// characters, or refused; and no key stands for more bytes than came, nor fewer keys than the
// bytes that are keys of their own (no byte of text is ever swallowed by a sequence).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "terminal/key_decoder.h"

namespace {

using videoklub::InputEncoding;
using videoklub::Key;
using videoklub::KeyDecoder;

// A fresh decoder takes the bytes in the given sizes and then whatever those leave over, so the
// sizes may add up to less or more than the text; an empty list feeds everything at once. Expire
// then settles what still waits for more bytes, so runs cut in different ways end in a state that
// can be compared.
std::vector<Key> DecodeInPieces(InputEncoding encoding, const std::string& bytes,
                                const std::vector<std::size_t>& pieces) {
    KeyDecoder decoder(encoding);
    std::vector<Key> keys;
    std::size_t at = 0;
    for (const std::size_t piece : pieces) {
        decoder.Feed(std::string_view(bytes).substr(at, piece), keys);
        // The step is clamped so that the position stops at the end: 5 bytes in pieces of 3 and 4
        // give 0, 3, 5. Past the end, the next substr would throw std::out_of_range.
        at += std::min(piece, bytes.size() - at);
    }
    decoder.Feed(std::string_view(bytes).substr(at), keys);
    decoder.Expire(keys);
    if (decoder.PendingTimeoutMs().has_value()) {
        videoklub::fuzz::Fail("something pending after Expire");
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    constexpr InputEncoding Encodings[] = {InputEncoding::Utf8, InputEncoding::EightBit,
                                           InputEncoding::Bytes};
    const InputEncoding encoding = Encodings[provider.ConsumeIntegralInRange<int>(0, 2)];
    const auto cutCount = provider.ConsumeIntegralInRange<std::size_t>(0, 16);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i) {
        cuts.push_back(provider.ConsumeIntegralInRange<std::size_t>(0, 12));
    }
    const std::string bytes = provider.ConsumeRemainingBytesAsString();

    const std::vector<Key> whole = DecodeInPieces(encoding, bytes, {});
    const std::vector<std::size_t> oneByOne(bytes.size(), 1);
    if (DecodeInPieces(encoding, bytes, oneByOne) != whole) {
        videoklub::fuzz::Fail("the keys differ when the bytes come one by one");
    }
    if (DecodeInPieces(encoding, bytes, cuts) != whole) {
        videoklub::fuzz::Fail("the keys differ when the bytes come in pieces");
    }
    const auto isPlain = [](std::uint8_t c) { return c >= ' ' && c <= '~'; };
    for (const Key& key : whole) {
        if (key.refused) {
            if (key != Key{.refused = true}) {
                videoklub::fuzz::Fail("a refused key that carries a character");
            }
        } else if (key.nextCharacter != 0) {
            if (!isPlain(key.character) || !isPlain(key.nextCharacter) || key.scanCode != 0 ||
                (key.thirdCharacter != 0 && !isPlain(key.thirdCharacter))) {
                videoklub::fuzz::Fail("a key of several characters that are not plain ASCII");
            }
        } else if (key.thirdCharacter != 0) {
            videoklub::fuzz::Fail("a third character without a second");
        } else if (key.character != 0 && key.scanCode != 0) {
            videoklub::fuzz::Fail("a key that is both a character and a scan code");
        }
    }
    // Every key comes of at least one byte of its own.
    if (whole.size() > bytes.size()) {
        videoklub::fuzz::Fail("more keys than bytes");
    }
    // Text with no Escape in it is never swallowed: each byte below 128 is a key.
    if (bytes.find('\x1b') == std::string::npos) {
        std::size_t ascii = 0;
        for (const char byte : bytes) {
            ascii += static_cast<unsigned char>(byte) < 0x80 ? 1 : 0;
        }
        if (encoding == InputEncoding::Bytes && whole.size() != bytes.size()) {
            videoklub::fuzz::Fail("a file of keys without Escape gave another number of keys");
        }
        if (whole.size() < ascii) {
            videoklub::fuzz::Fail("a byte of text was swallowed");
        }
    }
    return 0;
}
