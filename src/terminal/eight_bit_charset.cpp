/*
 * Turns a locale name into the name of its character set, and that name into a table of the
 * characters its upper 128 bytes stand for. The set is read from the locale name where it is
 * written there, and asked of the C library otherwise. Failure is no error to the caller: it shows
 * as an empty name, which in turn gives a table of zeros.
 */
#include "terminal/eight_bit_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdint>
#include <cstring>

namespace videoklub {

std::string CodesetOfLocale(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view rest = locale.substr(dot + 1);
        return std::string(rest.substr(0, rest.find('@')));
    }
    if (locale.empty()) {
        return {};
    }
    const std::string name(locale);
    // A locale object of its own, so the locale the process runs in stays unchanged.
    const locale_t installed = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (installed == static_cast<locale_t>(0)) {
        return {};
    }
    // Copied into a string before the locale is freed, since the library's text may go with it.
    std::string codeset = ::nl_langinfo_l(CODESET, installed);
    ::freelocale(installed);
    return codeset;
}

UpperHalf UpperHalfOf(std::string_view codeset) {
    UpperHalf upper{};
    if (codeset.empty()) {
        return upper;
    }
    const std::string from(codeset);
    // Naming the byte order keeps iconv from writing a byte order mark, which would add four bytes
    // to the output.
    const iconv_t convert = ::iconv_open("UTF-32LE", from.c_str());
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        return upper;
    }
    constexpr int FirstHighByte = 0x80;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        ::iconv(convert, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state each time
        char in = static_cast<char>(FirstHighByte + static_cast<int>(i));
        // Room for two characters, so a byte that converts to two leaves 8 bytes written, not 4,
        // and its entry stays 0.
        unsigned char out[8] = {};
        char* inAt = &in;
        std::size_t inLeft = 1;
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        const std::size_t done = ::iconv(convert, &inAt, &inLeft, &outAt, &outLeft);
        // One byte, one character: a byte that begins a longer character, or none, has none.
        if (done != static_cast<std::size_t>(-1) && inLeft == 0 && sizeof out - outLeft == 4) {
            // Lowest byte first, whatever the machine's own order: 42 01 00 00 becomes 0x0142.
            upper[i] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                                             (static_cast<std::uint32_t>(out[3]) << 24));
        }
    }
    ::iconv_close(convert);
    return upper;
}

}  // namespace videoklub
