/*
 * Feeds the bytes to a fresh decoder, then expires it, so calls share no state.
 */
#include "support/decoded_keys.h"

#include "terminal/key_decoder.h"

namespace videoklub::test {

std::vector<Key> DecodedKeys(std::string_view utf8) {
    KeyDecoder decoder(InputEncoding::Utf8);
    std::vector<Key> keys;
    decoder.Feed(utf8, keys);
    decoder.Expire(keys);
    return keys;
}

}  // namespace videoklub::test
