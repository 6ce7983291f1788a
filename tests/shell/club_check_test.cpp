// The check's whole answer for a folder: the findings on standard output, and on standard error
// the folder it read, the journals beside the files and what mends each kind of finding.
#include "shell/club_check.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shell/demo_club.h"
#include "storage/journal_reader.h"
#include "storage/journal_writer.h"
#include "storage/own_commands.h"
#include "storage/record_file.h"
#include "support/club_builders.h"
#include "support/identify_file.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

// Runs the club check over real folders and over clubs held in memory, and compares its texts word
// for word. The folder tests go through Check, which hands CheckClub two string streams, so that
// the findings and the explanations can be compared apart. Their fixture gives each test a
// temporary directory, but club_ is only a path until WriteDemoClub makes the folder; a test that
// needs a club writes it first and then replaces or adds files. The in-memory tests call
// ClubFindings directly on a film table and a member list.
struct Checked {
    int status;
    std::string out;
    std::string error;
};

Checked Check(const std::string& folder) {
    std::ostringstream out;
    std::ostringstream error;
    const int status = CheckClub(folder, out, error);
    return {status, out.str(), error.str()};
}

// The search goes on one character after the start of the last hit, not after its end, so
// overlapping hits count too: "aa" in "aaa" gives 2.
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

// Q is the byte 0x51 that the expected finding prints. The status is one the check accepts, so
// this record adds one finding, not two.
std::string ZoraOfUnknownGenre() {
    test::FilmRecordFixture zora;
    zora.title = "ZORA";
    zora.genre = 'Q';
    zora.status = 'S';
    return test::FilmRecordBytes(zora);
}

class ClubCheckTest : public ::testing::Test {
  protected:
    test::TemporaryDirectory dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    std::string club_ = dir_.PathOf("club");
};

// The ten findings fall into six kinds. Three of them are about a title or catalogue number on two
// films and three about card numbers, yet each of these kinds gets a single line of advice.
TEST_F(ClubCheckTest, EachKindOfFindingIsFollowedOnceByWhatMendsIt) {
    ASSERT_EQ(WriteDemoClub(club_), DemoClubResult::Written);
    // Two films of one title, a film of an unknown genre, a gap, and 31 records in all; a
    // member with card 0 whose title names no film, and another of the same card.
    std::string films = test::FilmOnTheShelfRecord("TIHA NOC") +
                        test::FilmOnTheShelfRecord("TIHA NOC") + ZoraOfUnknownGenre() +
                        test::FilmRecordBytes({}) + test::FilmOnTheShelfRecord("KRAJ");
    // Five records stand already, so 26 empty ones are added, up to 31 * 340 = 10540 bytes. These
    // trailing empty records give no finding, because no film follows them; record 4 does, because
    // KRAJ stands behind it.
    while (films.size() < 31 * 340) {
        films += test::FilmRecordBytes({});
    }
    dir_.WriteFile("club/Filmovi.dat", films);
    // Members are numbered from the end of the file: Mika, written last as record 2, is member 1,
    // and Pera in record 1 is member 2. Status N fits a member who holds a title and D one who
    // holds none, so neither status adds a finding.
    dir_.WriteFile(
        "club/Clanovi.dat",
        test::MemberRecordImage().Name("Pera").Card(0).Title(1, "NEMA").Status('N').Bytes() +
            test::MemberRecordImage().Name("Mika").Card(0).Status('D').Bytes());

    const Checked checked = Check(club_);
    EXPECT_EQ(checked.status, CheckFindingsStatus);
    // Films come in record order, members in member order, which is why record 2 of the member
    // file stands before record 1. A duplicate is reported at the later one and names the first
    // that has the value: KRAJ in record 5 names record 1, though record 2 has K-1 as well.
    EXPECT_EQ(checked.out,
              "Filmovi.dat: 31 records, more than the 30 the catalogue holds; the next save keeps "
              "the first 30\n"
              "Filmovi.dat record 2 \"TIHA NOC\": title also in record 1\n"
              "Filmovi.dat record 2 \"TIHA NOC\": catalogue number \"K-1\" also in record 1\n"
              "Filmovi.dat record 3 \"ZORA\": unknown genre byte 0x51\n"
              "Filmovi.dat record 4: empty title between films\n"
              "Filmovi.dat record 5 \"KRAJ\": catalogue number \"K-1\" also in record 1\n"
              "Clanovi.dat record 2, member 1 \"Mika\": card number 0 is not above 0\n"
              "Clanovi.dat record 1, member 2 \"Pera\": card number 0 is not above 0\n"
              "Clanovi.dat record 1, member 2 \"Pera\": card number 0 also in record 2\n"
              "Clanovi.dat record 1, member 2 \"Pera\": title 1 \"NEMA\" names no film\n");
    // The count of 10 is the number of findings above, not of the kinds explained. The folder, the
    // quoted path and the manual's command are put in by calls, since they depend on where the
    // test runs.
    const std::string expectedError =
        "videoklub: findings in Filmovi.dat and Clanovi.dat in " + club_ +
        ": 10; what mends each kind:\n"
        "videoklub: a film file of more than 30 records: the program reads the first 30, and its "
        "next save keeps only those; keep a copy of " +
        ShellWord(club_ + "/Filmovi.dat") +
        " before the next start if the records behind them matter\n"
        "videoklub: a title or a catalogue number on two films: give one of them another with "
        "key 6 of the films menu (change a film), at the position of its record\n"
        "videoklub: a film with an unknown genre or status byte, or rented out though no member "
        "holds it: enter its data anew with key 6 of the films menu (change a film), at the "
        "position of its record; it stands on the shelf afterwards\n"
        "videoklub: an empty slot between films: no menu key fills one; bring back the files of "
        "a sound day from Kopije/ (the section BACKUPS of " +
        ManualCommand() +
        ")\n"
        "videoklub: a card number not above 0, or on two members: no menu key changes a card "
        "number; delete the member with key 2 of the members menu while it is member 1 and "
        "enrol it anew with key 1, or bring back the files of a sound day from Kopije/ (the "
        "section BACKUPS of " +
        ManualCommand() +
        ")\n"
        "videoklub: a member whose titles or status do not fit: key 5 of the members menu "
        "(return cassettes), with the member's card number, clears the titles and the debt and "
        "puts the films back on the shelf; rent them again with key 4\n";
    // Comparing the whole text also proves that no advice is repeated and none is missing.
    EXPECT_EQ(checked.error, expectedError);
}

// Journals are told on standard error only. They are not findings, so the status stays 0 and
// standard output stays empty.
TEST_F(ClubCheckTest, AWaitingJournalAndTheJournalsSetAsideAreToldWithWhatEachMeans) {
    ASSERT_EQ(WriteDemoClub(club_), DemoClubResult::Written);
    const std::string films = club_ + "/Filmovi.dat";
    const std::string members = club_ + "/Clanovi.dat";
    {
        // The inner block ends the journal object before its file is copied and checked. The file
        // itself stays in the folder, where the copy below reads it.
        SessionJournal journal(club_);
        // Both results are dereferenced without a test, so the two files must exist by now; the
        // demo club wrote them.
        journal.Begin(*IdentifyFile(films), *IdentifyFile(members));
        // Two commands without steps are enough: they are the "finished commands: 2" expected
        // below, both for the waiting journal and for its copy.
        ASSERT_TRUE(journal.Append(JournalEntryKind::Command, EncodeJournalSteps({})));
        ASSERT_TRUE(journal.Append(JournalEntryKind::Command, EncodeJournalSteps({})));
    }
    // One set aside whole (a copy of the journal), one that is no journal at all.
    dir_.WriteFile("club/videoklub-journal.not-applied.2",
                   dir_.ReadFile("club/.videoklub-journal"));
    // Written after number 2, so that the order expected below comes from the numbers and not from
    // the order of writing. The name ending in x has no number and must get no line.
    dir_.WriteFile("club/videoklub-journal.not-applied.1", "garbage");
    dir_.WriteFile("club/videoklub-journal.not-applied.x", "not one of ours");

    const Checked checked = Check(club_);
    EXPECT_EQ(checked.status, 0) << checked.error;
    EXPECT_EQ(checked.out, "");
    const std::string& error = checked.error;
    // One line for the waiting journal, one for each of the two set aside, and one for the absence
    // of findings. A line about the file ending in x would make it five.
    EXPECT_EQ(Count(error, "\n"), 4u) << error;
    // The text is matched in pieces around the time of the last write, which differs from run to
    // run.
    EXPECT_NE(error.find("videoklub: a session journal waits in " + club_ + " (last written "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(", finished commands: 2): the files checked do not hold that work yet; "
                         "the next start of videoklub there saves it"),
              std::string::npos)
        << error;
    const std::size_t garbage =
        error.find("videoklub: videoklub-journal.not-applied.1 in " + club_ +
                   " is a session journal that was set aside, not applied (last written ");
    const std::size_t copy =
        error.find("videoklub: videoklub-journal.not-applied.2 in " + club_ +
                   " is a session journal that was set aside, not applied (last written ");
    // Both must be found before the positions are compared, since npos is a number too and would
    // make the comparison meaningless.
    ASSERT_NE(garbage, std::string::npos) << error;
    ASSERT_NE(copy, std::string::npos) << error;
    EXPECT_LT(garbage, copy) << "by their numbers";
    EXPECT_NE(error.find(", not readable: it is no journal of this program's"), std::string::npos)
        << error;
    // Only the copy can match: the garbage is not readable, and the waiting journal, with the same
    // count of commands, goes on with other words.
    EXPECT_EQ(Count(error,
                    ", finished commands: 2): its work is not in the files; it is kept "
                    "only to be looked at, and can be removed once the files are known "
                    "good\n"),
              1u)
        << error;
    EXPECT_NE(
        error.find("videoklub: no findings in Filmovi.dat and Clanovi.dat in " + club_ + "\n"),
        std::string::npos)
        << error;
}

// Checks the temporary directory itself, which exists but holds no club. The film file is the one
// named as missing, and nothing goes to standard output.
TEST_F(ClubCheckTest, AFolderWithoutTheFilesIsNamedWithHowToCheckAnother) {
    const Checked checked = Check(dir_.Path());
    EXPECT_EQ(checked.status, FileNotFoundError);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.error,
              "Runtime error 002 at 0001:0010.\n"
              "videoklub: cannot read " +
                  dir_.PathOf("Filmovi.dat") +
                  ": there is no such file\n"
                  "videoklub: the check reads the data files of " +
                  dir_.Path() + "; run it in a club's data folder, or name the folder: " +
                  OwnCommand("videoklub") + " --check FOLDER\n");
}

// The findings of small clubs held in memory: one line for each record that breaks a rule the
// program's commands keep, naming its file and record.
TEST(ClubFindingsTest, EachBrokenRuleGivesItsFinding) {
    // Each case lists its members in file order, the last being the head of the list. With Ana and
    // Bora both on card 7, Bora is member 1 in record 2, so the finding falls on Ana, member 2 in
    // record 1.
    const struct {
        const char* what;
        FilmTable films;
        std::vector<test::MemberEntry> members;
        std::vector<std::string> findings;
    } cases[] = {
        {"a sound club",
         test::FilmsOf({{"TIHA NOC", 'Z'}, {"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid, "TIHA NOC"}, {"Bora", 2}},
         {}},
        {"a member in debt without titles",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid}},
         {"Clanovi.dat record 1, member 1 \"Ana\": status N without titles"}},
        {"a member holding a title without debt",
         test::FilmsOf({{"LETO", 'Z'}}),
         {{"Ana", 1, MemberStatus::NoDebt, "LETO"}},
         {"Clanovi.dat record 1, member 1 \"Ana\": holds titles but its status is D"}},
        {"a title of no film",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 1, MemberStatus::NotPaid, "ZIMA"}},
         {"Clanovi.dat record 1, member 1 \"Ana\": title 1 \"ZIMA\" names no film"}},
        {"a card twice, the head last in the file",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 7}, {"Bora", 7}},
         {"Clanovi.dat record 1, member 2 \"Ana\": card number 7 also in record 2"}},
        {"a card not above 0",
         test::FilmsOf({{"LETO", 'S'}}),
         {{"Ana", 0}},
         {"Clanovi.dat record 1, member 1 \"Ana\": card number 0 is not above 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members{};
        for (const test::MemberEntry& entry : c.members) {
            // Pushed one at a time in file order, so that each new entry becomes the head, as the
            // member numbers in the expected findings require.
            test::PushMembers(members, {entry});
        }
        // Compares number, order and text of the findings; for the sound club the list must be
        // empty. A mismatch does not leave the loop, so the list is still cleared and the other
        // cases still run.
        EXPECT_EQ(ClubFindings(c.films, members), c.findings);
        ClearMembers(members);
    }
}

// With no members at all, LETO on the shelf (S) is in order and only ZIMA, rented out (Z), gives a
// finding.
TEST(ClubFindingsTest, AFilmRentedOutThatNoMemberHoldsIsFound) {
    MemberList members{};
    const std::vector<std::string> findings =
        ClubFindings(test::FilmsOf({{"LETO", 'S'}, {"ZIMA", 'Z'}}), members);
    // Stops the test when there is no finding, since the lines below read the first one.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("rented out (Z) but no member's titles name it"), std::string::npos)
        << findings[0];
    // The file name is 11 characters long, so this checks that the finding opens with it.
    EXPECT_EQ(findings[0].substr(0, 11), "Filmovi.dat");
}

}  // namespace
}  // namespace videoklub
