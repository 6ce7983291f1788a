// The messages in the operator's language: the catalogue found beside the program in its
// build folder, the Serbian of every locale name an operator may give, English in the C
// locales, and the system's error texts never in the C library's own transliteration.
#include "base/messages.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/operator_locale.h"

namespace videoklub {
namespace {

TEST(MessagesTest, TheBuildFolderHoldsTheCatalogues) {
    const std::filesystem::path folder = CatalogueFolder();
    EXPECT_EQ(folder.filename(), "locale");
    EXPECT_TRUE(std::filesystem::exists(folder / "sr" / "LC_MESSAGES" / "videoklub.mo")) << folder;
}

TEST(MessagesTest, EachSerbianLocaleNameGetsTheSerbianMessages) {
    for (const char* name : {"sr_RS", "sr_RS.UTF-8", "sr_RS@latin"}) {
        SCOPED_TRACE(name);
        const test::OperatorLocale serbian(name);
        EXPECT_STREQ(Translated("Permission denied"), "Pristup nije dozvoljen");
        EXPECT_EQ(MessageLanguage(), "sr");
    }
    for (const char* name : {"C", "C.UTF-8", "POSIX"}) {
        SCOPED_TRACE(name);
        const test::OperatorLocale plain(name);
        EXPECT_STREQ(Translated("Permission denied"), "Permission denied");
        EXPECT_EQ(MessageLanguage(), "");
    }
}

TEST(MessagesTest, ACountTakesItsForm) {
    EXPECT_STREQ(TranslatedPlural("%lu command", "%lu commands", 1), "%lu command");
    EXPECT_STREQ(TranslatedPlural("%lu command", "%lu commands", 0), "%lu commands");
    EXPECT_STREQ(TranslatedPlural("%lu command", "%lu commands", 21), "%lu commands");
}

TEST(MessagesTest, FilledPutsTheNamesInTheirPlaces) {
    EXPECT_EQ(Filled("%s in %s, record %s", {"Filmovi.dat", "/srv/club", "3"}),
              "Filmovi.dat in /srv/club, record 3");
    // A translation may take the names in its own order, and name one twice.
    EXPECT_EQ(Filled("%2$s: %1$s (%2$s)", {"first", "second"}), "second: first (second)");
    // A place without a name is left out, a name without a place unused, a lone % kept.
    EXPECT_EQ(Filled("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(Filled("%3$s|%0$s|%", {"a", "b"}), "|%0$s|%");
    EXPECT_EQ(Filled("100% of %s", {"it", "more"}), "100% of it");
}

TEST(MessagesTest, SystemErrorsAreTheLibrarysEnglishOrTheCataloguesSerbian) {
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(plain, static_cast<locale_t>(0));
    // In English every text is the C library's own, word for word, those the catalogue
    // translates included.
    // The library's text is copied at once: its next call may take the buffer back.
    const auto libraryText = [plain](int error) { return std::string(::strerror_l(error, plain)); };
    for (int error = 1; error < 134; ++error) {
        const std::string english = libraryText(error);
        EXPECT_EQ(SystemErrorText(error), english) << error;
    }
    {
        const test::OperatorLocale serbian("sr_RS.UTF-8");
        EXPECT_EQ(SystemErrorText(EACCES), "Pristup nije dozvoljen");
        EXPECT_EQ(SystemErrorText(ENOSPC), "Na uredjaju nema vise mesta");
        // One the catalogue does not have stays English rather than the library's own
        // Serbian, which a program in the C character set gets transliterated letter by letter.
        const std::string hostDown = libraryText(EHOSTDOWN);
        EXPECT_EQ(SystemErrorText(EHOSTDOWN), hostDown);
        for (int error = 1; error < 134; ++error) {
            EXPECT_TRUE(SystemErrorText(error).find_first_of("`") == std::string::npos) << error;
        }
    }
    ::freelocale(plain);
}

}  // namespace
}  // namespace videoklub
