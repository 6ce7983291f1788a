#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace videoklub {
namespace {

using Keys = std::vector<Key>;

// The PC's keys, written out here so that a wrong scan code in the decoder shows.
constexpr Key Home{0, 71}, Up{0, 72}, PageUp{0, 73}, Left{0, 75}, Right{0, 77}, End{0, 79},
    Down{0, 80}, PageDown{0, 81}, Insert{0, 82}, Delete{0, 83}, ShiftTab{0, 15}, CtrlAt{0, 3};
constexpr Key F(int number) {
    return Key{0, static_cast<std::uint8_t>(number <= 10 ? 58 + number : 122 + number)};
}
constexpr Key Char(std::uint8_t character) {
    return Key{character, 0};
}
constexpr Key Escape = Char(27);
constexpr Key Backspace = Char(8);
constexpr Key Enter = Char(13);
constexpr Key Break = Char(3);
constexpr Key Refused{.refused = true};
// A complete sequence of a key the program has no code for.
constexpr Key Unknown{0, 0};

// The keys of plain typed characters.
Keys Typed(std::string_view text) {
    Keys keys;
    for (const char c : text) {
        keys.push_back(c == '\r' ? Enter : Char(static_cast<std::uint8_t>(c)));
    }
    return keys;
}
Keys Joined(std::initializer_list<Keys> parts) {
    Keys keys;
    for (const Keys& part : parts) {
        keys.insert(keys.end(), part.begin(), part.end());
    }
    return keys;
}

std::string Described(const Keys& keys) {
    std::ostringstream out;
    for (const Key& key : keys) {
        if (key.refused) {
            out << "refused ";
        } else if (key.nextCharacter != 0) {
            out << static_cast<int>(key.character) << "+" << static_cast<int>(key.nextCharacter);
            if (key.thirdCharacter != 0) {
                out << "+" << static_cast<int>(key.thirdCharacter);
            }
            out << " ";
        } else if (key.character == 0) {
            out << "[0," << static_cast<int>(key.scanCode) << "] ";
        } else {
            out << static_cast<int>(key.character) << " ";
        }
    }
    return out.str();
}

// Feeds the bytes in reads that end at the given offsets (and one for the rest).
Keys DecodeInReads(InputEncoding encoding, std::string_view bytes,
                   const std::vector<std::size_t>& ends, bool& pendingAfter) {
    KeyDecoder decoder(encoding);
    Keys keys;
    std::size_t from = 0;
    for (const std::size_t end : ends) {
        decoder.Feed(bytes.substr(from, end - from), keys);
        from = end;
    }
    decoder.Feed(bytes.substr(from), keys);
    pendingAfter = decoder.PendingTimeoutMs().has_value();
    return keys;
}

// Decodes the bytes in one read, split in two at every boundary, and byte by byte: each way
// must give the expected keys and leave nothing pending.
void ExpectKeysHoweverSplit(InputEncoding encoding, std::string_view bytes, const Keys& expected) {
    std::vector<std::vector<std::size_t>> splits = {{}};
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        splits.push_back({at});
        everyByte.push_back(at);
    }
    splits.push_back(everyByte);
    for (const auto& ends : splits) {
        bool pending = false;
        const Keys keys = DecodeInReads(encoding, bytes, ends, pending);
        const std::string how = ends.size() > 1 ? "byte by byte"
                                : ends.empty()  ? "in one read"
                                                : "split at " + std::to_string(ends[0]);
        EXPECT_EQ(Described(keys), Described(expected)) << how;
        EXPECT_FALSE(pending) << how;
    }
}

struct Row {
    std::string bytes;
    Keys keys;
};

// What a UTF-8 terminal sends and the keys it means.
const std::vector<Row>& TerminalRows() {
    static const std::vector<Row> rows = {
        // Cursor keys, CSI and SS3 forms, with modifiers taken as the plain key.
        {"\x1b[A", {Up}},
        {"\x1b[B", {Down}},
        {"\x1b[C", {Right}},
        {"\x1b[D", {Left}},
        {"\x1bOA", {Up}},
        {"\x1bOB", {Down}},
        {"\x1bOC", {Right}},
        {"\x1bOD", {Left}},
        {"\x1b[1;5A", {Up}},
        {"\x1b[1;2D", {Left}},
        // Home and End in all their forms.
        {"\x1b[H", {Home}},
        {"\x1bOH", {Home}},
        {"\x1b[1~", {Home}},
        {"\x1b[7~", {Home}},
        {"\x1b[1;5H", {Home}},
        {"\x1b[F", {End}},
        {"\x1bOF", {End}},
        {"\x1b[4~", {End}},
        {"\x1b[8~", {End}},
        // Editing and page keys.
        {"\x1b[2~", {Insert}},
        {"\x1b[3~", {Delete}},
        {"\x1b[3;2~", {Delete}},
        {"\x1b[5~", {PageUp}},
        {"\x1b[6~", {PageDown}},
        {"\x1b[5;5~", {PageUp}},
        // Function keys: SS3 P-S, CSI 11~-24~, the Linux console's CSI [ A-E.
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
        {"\x1b[1;2P\x1b[1;5S", {F(1), F(4)}},
        {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
        {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F(6), F(7), F(8), F(9), F(10)}},
        {"\x1b[23~\x1b[24~", {F(11), F(12)}},
        {"\x1b[15;5~\x1b[24;2~", {F(5), F(12)}},
        {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
        {"\x1b[Z", {ShiftTab}},
        // Escape before a byte that starts no sequence is the Escape key, and the byte a key
        // of its own, however quickly it follows (Alt with a key sends the same bytes).
        {"\x1bx", {Escape, Char('x')}},
        {"\x1b"
         "A",
         {Escape, Char('A')}},
        {"\x1b"
         "1",
         {Escape, Char('1')}},
        {"\x1b ", {Escape, Char(' ')}},
        {"\x1b\x1b"
         "1",
         {Escape, Escape, Char('1')}},
        {"\x1b\x1b\x1bx", {Escape, Escape, Escape, Char('x')}},
        {"\x1b\r", {Escape, Enter}},
        {"\x1b\x7f", {Escape, Backspace}},
        {"\x1b\x03", {Escape, Break}},
        {"\x1b\xc3\xa9", {Escape, Char(0x82)}},  // Escape, then é
        // The program asks the terminal for nothing answered with a control string: Escape
        // before P, X, ], ^ or _ is the Escape key and that key, and what follows is typed.
        {"\x1bP", {Escape, Char('P')}},
        {"\x1bX", {Escape, Char('X')}},
        {"\x1b]", {Escape, Char(']')}},
        {"\x1b^", {Escape, Char('^')}},
        {"\x1b_", {Escape, Char('_')}},
        {"\x1bPX-1\r", Joined({{Escape}, Typed("PX-1\r")})},
        {"\x1bPetar Petrovic\r", Joined({{Escape}, Typed("Petar Petrovic\r")})},
        {"\x1b]0;title\x07", Joined({{Escape}, Typed("]0;title"), {Char(7)}})},
        // Control bytes.
        {"\x7f", {Backspace}},
        {"\x08", {Backspace}},
        {"\r", {Enter}},
        {"\n", {Enter}},
        {"\x03", {Break}},
        {"\t", {Char(9)}},
        {std::string("\0", 1), {CtrlAt}},
        // A complete sequence of a key the program does not know is one key without a
        // character; the key after it stays intact.
        {"\x1b[?1;2ca", {Unknown, Char('a')}},
        {"\x1b[24;80Ra", {Unknown, Char('a')}},  // not F3
        {"\x1b[99~a", {Unknown, Char('a')}},
        {"\x1b[9999999999999999~a", {Unknown, Char('a')}},  // a number too large to read
        {"\x1b[1;2;3;4;5;6;7;8;9~a", {Unknown, Char('a')}},
        {"\x1b[<0;10;5Ma", {Unknown, Char('a')}},  // a mouse report
        {"\x1bOEa", {Unknown, Char('a')}},         // the keypad's middle key
        {"\x1b[[Fa", {Unknown, Char('a')}},
        {"\x1bOK", {Unknown}},
        {"\x1bOLIJA", Joined({{Unknown}, Typed("IJA")})},
        {"\x1b[1;2X", {Unknown}},
        // Three parameters belong to no key: not Up, not Delete.
        {"\x1b[1;5;2A", {Unknown}},
        {"\x1b[3;5;1~", {Unknown}},
        {"\x1b[1;2Xyz", Joined({{Unknown}, Typed("yz")})},
        // A sequence broken off, or longer than any key's, gives its bytes back as keys.
        {"\x1b[1;\x03", Joined({{Escape}, Typed("[1;"), {Break}})},
        {"\x1b[12\ra", Joined({{Escape}, Typed("[12\ra")})},
        {"\x1bO1\x7f", Joined({{Escape}, Typed("O1"), {Backspace}})},
        {"\x1b[[1x", Joined({{Escape}, Typed("[[1x")})},
        {"\x1b[" + std::string(33, '1') + "~a",
         Joined({{Escape}, Typed("[" + std::string(33, '1') + "~a")})},
        {"\x1b[" + std::string(32, '1') + "~a", {Unknown, Char('a')}},
        // Pasted text is typed keys; the paste's markers are swallowed.
        {"\x1b[200~ab\rc\x1b[201~", {Char('a'), Char('b'), Enter, Char('c')}},
        // UTF-8 becomes the code-page-437 byte, else the plain Latin letters, else a refused
        // key; so does every broken form.
        {"\xc3\xa9", {Char(0x82)}},      // é
        {"\xc3\xbc", {Char(0x81)}},      // ü
        {"\xc2\xa3", {Char(0x9c)}},      // £
        {"\xe2\x95\x90", {Char(0xcd)}},  // ═
        {"\xc4\x8d\xc4\x90\xd0\x89\xd1\x9f\xc5\x82",
         {Char('c'), Key{'D', 0, 'j'}, Key{'L', 0, 'j'}, Key{'d', 0, 'z'},
          Char('l')}},  // č Đ Љ џ ł
        {"a\xe2\x82\xac"
         "b",
         {Char('a'), Refused, Char('b')}},  // € has no byte and no letter
        {"\xf0\x9f\x98\x80"
         "b",
         {Refused, Char('b')}},  // an emoji neither
        {"\xe2\x98\xba"
         "b",
         {Refused, Char('b')}},  // ☺ would be Ctrl-A
        {"\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf"
         "b",
         {Refused, Refused, Refused, Char('b')}},  // overlong forms
        {"\xe0\x83\xa9\xf0\x80\x90\x96"
         "b",
         {Refused, Refused, Char('b')}},  // overlong forms of \u00e9 and \u0416
        {"\xed\xa0\x80\xf4\x90\x80\x80\xf8"
         "b",
         {Refused, Refused, Refused, Char('b')}},  // a surrogate, beyond U+10FFFF, no lead
        {"\x80\xbf"
         "b",
         {Refused, Refused, Char('b')}},  // stray continuation bytes
        {"\xc3"
         "b",
         {Refused, Char('b')}},  // a character broken off
        {"\xc3\x1b[A", {Refused, Up}},
        // Typographic punctuation and spaces are one key of their plain ASCII marks.
        {"\xe2\x80\x99\xe2\x80\x9e\xe2\x80\x93\xc2\xa0",
         {Char('\''), Char('"'), Char('-'), Char(' ')}},  // ’ „ – no-break space
        {"\xe2\x80\xa6"
         "b",
         {Key{'.', 0, '.', '.'}, Char('b')}},                  // … then b
        {"\xef\xbc\xa1\xef\xbc\x91", {Char('A'), Char('1')}},  // full-width A and 1
    };
    return rows;
}

TEST(KeyDecoderTest, SequencesGiveTheirKeysHoweverTheReadsSplitThem) {
    for (const Row& row : TerminalRows()) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
        ExpectKeysHoweverSplit(InputEncoding::Utf8, row.bytes, row.keys);
    }
}

// Everything above arriving at once, as after a pause or a paste, gives the same keys.
TEST(KeyDecoderTest, SequencesBunchedInOneReadGiveAllTheirKeys) {
    std::string bytes;
    Keys expected;
    for (const Row& row : TerminalRows()) {
        bytes += row.bytes;
        expected.insert(expected.end(), row.keys.begin(), row.keys.end());
    }
    ExpectKeysHoweverSplit(InputEncoding::Utf8, bytes, expected);
}

TEST(KeyDecoderTest, TheEncodingDecidesWhatHighBytesAre) {
    struct Case {
        InputEncoding encoding;
        std::string_view bytes;
        Keys keys;
    };
    const Case cases[] = {
        // A terminal in an 8-bit set the C library does not know: its bytes above 127 are
        // refused, each with the bell.
        {InputEncoding::EightBit,
         "a\xe9\xc3\xa9"
         "b",
         {Char('a'), Refused, Refused, Refused, Char('b')}},
        {InputEncoding::EightBit, "\x1bx\x1b[A", {Escape, Char('x'), Up}},
        // A file of keys: high bytes are code-page-437 bytes.
        {InputEncoding::Bytes, "\x82\xcd", {Char(0x82), Char(0xcd)}},
        {InputEncoding::Bytes, "\x1bx\x1b[A", {Escape, Char('x'), Up}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        ExpectKeysHoweverSplit(c.encoding, c.bytes, c.keys);
    }
}

// Escape followed by any printable ASCII character is two keys, Escape and that character,
// in one write or byte by byte; [ and O alone wait for the rest of a sequence and are given
// back when the time is up.
TEST(KeyDecoderTest, EscapeAndAnyPrintableCharacterAreTwoKeys) {
    for (char c = ' '; c <= '~'; ++c) {
        const std::string bytes = std::string("\x1b") + c;
        SCOPED_TRACE(::testing::PrintToString(bytes));
        for (const bool byteByByte : {false, true}) {
            KeyDecoder decoder(InputEncoding::Utf8);
            Keys keys;
            if (byteByByte) {
                decoder.Feed(bytes.substr(0, 1), keys);
                decoder.Feed(bytes.substr(1), keys);
            } else {
                decoder.Feed(bytes, keys);
            }
            EXPECT_EQ(decoder.PendingTimeoutMs().has_value(), c == '[' || c == 'O');
            decoder.Expire(keys);
            EXPECT_EQ(Described(keys), Described({Escape, Char(static_cast<std::uint8_t>(c))}))
                << (byteByByte ? "byte by byte" : "in one write");
        }
    }
}

// Only a lone Escape waits for the clock: briefly when alone, longer once a sequence has
// begun; when the time is up it is the Escape key, and an unfinished sequence is dropped.
TEST(KeyDecoderTest, ALoneEscapeIsTheEscapeKeyWhenTheTimeIsUp) {
    KeyDecoder decoder(InputEncoding::Utf8);
    Keys keys;
    EXPECT_EQ(decoder.PendingTimeoutMs(), std::nullopt);

    decoder.Feed("\x1b", keys);
    EXPECT_EQ(decoder.PendingTimeoutMs(), 50);
    EXPECT_TRUE(keys.empty());
    decoder.Expire(keys);
    EXPECT_EQ(Described(keys), Described({Escape}));
    EXPECT_EQ(decoder.PendingTimeoutMs(), std::nullopt);

    // Bytes typed after the Escape key are keys of their own.
    keys.clear();
    decoder.Feed("[A", keys);
    EXPECT_EQ(Described(keys), Described({Char('['), Char('A')}));

    // A sequence still arriving waits longer and is finished by its later bytes.
    keys.clear();
    decoder.Feed("\x1b[1;", keys);
    ASSERT_TRUE(decoder.PendingTimeoutMs().has_value());
    EXPECT_GT(*decoder.PendingTimeoutMs(), 50);
    decoder.Feed("5A", keys);
    EXPECT_EQ(Described(keys), Described({Up}));

    // An unfinished sequence gives its bytes back as keys when the time is up, typed in one
    // read or byte by byte (Alt with [ or O, then a key typed slowly); an unfinished character
    // is refused.
    const Row unfinishedRows[] = {
        {"\x1b[", Joined({{Escape}, Typed("[b")})},
        {"\x1bO", Joined({{Escape}, Typed("Ob")})},
        {"\x1b[1;5", Joined({{Escape}, Typed("[1;5b")})},
        {"\x1b[[", Joined({{Escape}, Typed("[[b")})},
        {"\xe2\x95", {Refused, Char('b')}},
    };
    for (const Row& row : unfinishedRows) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(row.bytes) + (byteByByte ? " byte by byte" : ""));
            keys.clear();
            if (byteByByte) {
                for (const char byte : row.bytes) {
                    decoder.Feed(std::string_view(&byte, 1), keys);
                }
            } else {
                decoder.Feed(row.bytes, keys);
            }
            ASSERT_TRUE(decoder.PendingTimeoutMs().has_value());
            decoder.Expire(keys);
            decoder.Feed("b", keys);
            EXPECT_EQ(Described(keys), Described(row.keys));
            EXPECT_EQ(decoder.PendingTimeoutMs(), std::nullopt);
        }
    }

    // Escape pressed twice: the first is a key at once, the second waits.
    keys.clear();
    decoder.Feed("\x1b\x1b", keys);
    EXPECT_EQ(Described(keys), Described({Escape}));
    EXPECT_EQ(decoder.PendingTimeoutMs(), 50);
    decoder.Feed("[B", keys);
    EXPECT_EQ(Described(keys), Described({Escape, Down}));
}

}  // namespace
}  // namespace videoklub
