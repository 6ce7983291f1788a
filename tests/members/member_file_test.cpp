/*
 * Checks loading and saving of the member file byte by byte. The tests build records as raw
 * images, write them into a temporary folder, load them into a linked list and compare the list,
 * or the file saved from it, with the images. Loading puts each record in front of the one before
 * and saving walks from the head, so one load and save turns the order of the file round. The
 * damaged, missing and cut files at the end fix what is repaired, what is kept as it is and which
 * inputs stop the program.
 */
#include "members/member_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/stops.h"
#include "support/club_builders.h"
#include "support/expect_stop.h"
#include "support/temporary_directory.h"

namespace videoklub {
namespace {

using test::MemberRecordImage;

// The file is nothing but records end to end, with no header or separator, so joined images serve
// both as input and as the expected saved bytes.
std::string Concatenated(const std::vector<MemberRecordImage>& records) {
    std::string bytes;
    for (const MemberRecordImage& record : records) {
        bytes += record.Bytes();
    }
    return bytes;
}

std::vector<std::string> NamesFromHead(const MemberList& list) {
    std::vector<std::string> names;
    for (const MemberNode* node = list.head; node != nullptr; node = node->next) {
        names.push_back(GetMemberName(node->member).Text());
    }
    return names;
}

// 255 is the largest length a single length byte can hold, so this title fills its 256-byte slot
// completely. It has to stand above Bora, which copies it while the file's constants are being
// initialised in order.
const std::string LongTitle(255, 'T');

// Three members with something in every field.
const MemberRecordImage Ana = MemberRecordImage().Name("Ana Anic").Card(1).Status('D');
const MemberRecordImage Bora = MemberRecordImage()
                                   .Name("Bora Boric")
                                   .Card(-300)
                                   .Title(1, "MARATONCI TRCE POCASNI KRUG")
                                   .Title(10, LongTitle)
                                   .Date(7, 3, 2026)
                                   .Status('N');
const MemberRecordImage Cvetin = MemberRecordImage()
                                     .Name("Cvetin Cvetkovic 123")  // the full 20
                                     .Card(0x1234)
                                     .Title(5, "KO TO TAMO PEVA")
                                     .Date(31, 12, -1)
                                     .Status('D');

// Each test has a fresh data folder of its own, where the member file lives.
class MemberFileTest : public ::testing::Test {
  protected:
    // A new file each time: emptying the old one in place can make the file system flush it.
    void WriteMemberFile(const std::string& bytes) {
        // Removing a file that is not there only returns false, so the first write of a test needs
        // no special case.
        std::filesystem::remove(dir_.PathOf("Clanovi.dat"));
        dir_.WriteFile("Clanovi.dat", bytes);
    }
    std::string SavedFile() const { return dir_.ReadFile("Clanovi.dat"); }

    test::TemporaryDirectory dir_;
    // Built from the folder's path, so it must stay declared after dir_: members are initialised
    // in the order of declaration.
    MemberFile file_{dir_.Path()};
    MemberList list_;
};

TEST_F(MemberFileTest, AnEmptyFileEmptiesTheListAndAnEmptyListSavesAnEmptyFile) {
    WriteMemberFile(Concatenated({Ana, Bora}));
    LoadMembers(list_, file_);
    ASSERT_EQ(CountMembers(list_), 2);

    // The list still holds two members here, so the load has to drop them and not merely add
    // nothing.
    WriteMemberFile("");
    LoadMembers(list_, file_);
    EXPECT_EQ(list_.head, nullptr);

    // A record is put in the file first, so that an empty result shows the save replaced the old
    // contents.
    WriteMemberFile(Ana.Bytes());
    SaveMembers(list_, file_);
    EXPECT_EQ(SavedFile(), "");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Clanovi.dat"});
}

TEST_F(MemberFileTest, LoadingReversesTheFileAndSavingWritesTheHeadFirst) {
    WriteMemberFile(Concatenated({Ana, Bora, Cvetin}));
    LoadMembers(list_, file_);
    EXPECT_FALSE(file_.IsOpen());
    // Stops the test on a mismatch, because the lines below follow head and head->next without
    // checking them.
    ASSERT_EQ(NamesFromHead(list_),
              (std::vector<std::string>{"Cvetin Cvetkovic 123", "Bora Boric", "Ana Anic"}));

    const Member& bora = list_.head->next->member;
    EXPECT_EQ(GetCardNumber(bora), -300);
    RentedTitles titles;
    GetRentedTitles(bora, titles);
    RentedTitles expected;
    expected.Slot(1) = std::string_view("MARATONCI TRCE POCASNI KRUG");
    expected.Slot(10) = std::string_view(LongTitle);
    EXPECT_EQ(titles, expected);
    RentalDate date;
    GetRentalDate(bora, date);
    EXPECT_EQ(date, (RentalDate{7, 3, 2026}));
    EXPECT_EQ(GetMemberStatus(bora), 'N');

    const Member& cvetin = list_.head->member;
    EXPECT_EQ(GetCardNumber(cvetin), 0x1234);
    GetRentalDate(cvetin, date);
    EXPECT_EQ(date, (RentalDate{31, 12, -1}));

    SaveMembers(list_, file_);
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(SavedFile(), Concatenated({Cvetin, Bora, Ana}));
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"Clanovi.dat"});

    // The second load turns the order round again, back to that of the first file. Exactly three
    // names also show that the members already in the list were replaced, not added to.
    LoadMembers(list_, file_);
    EXPECT_EQ(NamesFromHead(list_),
              (std::vector<std::string>{"Ana Anic", "Bora Boric", "Cvetin Cvetkovic 123"}));
}

TEST_F(MemberFileTest, LengthBytesAboveTheWidthReadAsTheWidthAndBytesBehindLengthsSaveAsZero) {
    // The name's length byte says 25; the card number right behind the 20 name bytes must not
    // become part of the name.
    const MemberRecordImage damaged = MemberRecordImage()
                                          .RawName(25, "Milutin Milankovic-X")
                                          .Card(0x4142)
                                          .Title(2, "ABC")
                                          .Byte(23 + 256 + 1 + 3, 'z')  // behind slot 2's title
                                          .Byte(23 + 256 * 3 + 200, '\x7F')  // behind empty slot 4
                                          .Status('D');
    // What the save must produce: the length byte lowered from 25 to 20 and both stray bytes zero.
    // Slot 2 starts at 23 + 256 = 279, its text at 280, so the 'z' at 283 is the first byte behind
    // "ABC".
    const MemberRecordImage clean =
        MemberRecordImage().Name("Milutin Milankovic-X").Card(0x4142).Title(2, "ABC").Status('D');
    WriteMemberFile(damaged.Bytes());
    LoadMembers(list_, file_);
    ASSERT_EQ(CountMembers(list_), 1);
    EXPECT_EQ(GetMemberName(list_.head->member).View(), "Milutin Milankovic-X");
    EXPECT_EQ(GetCardNumber(list_.head->member), 0x4142);

    SaveMembers(list_, file_);
    EXPECT_EQ(SavedFile(), clean.Bytes());
}

TEST_F(MemberFileTest, AnyStatusByteLoadsAndSavesUnchanged) {
    for (const char status : {'?', '\0', '\xFF', 'd', 'n', ' ', 'Z'}) {
        // Through unsigned char, so that '\xFF' is traced as 255 even where char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(status)));
        const MemberRecordImage record = MemberRecordImage().Name("Neko").Card(9).Status(status);
        WriteMemberFile(record.Bytes());
        LoadMembers(list_, file_);
        ASSERT_EQ(CountMembers(list_), 1);
        EXPECT_EQ(GetMemberStatus(list_.head->member), status);
        SaveMembers(list_, file_);
        EXPECT_EQ(SavedFile(), record.Bytes());
    }
}

TEST_F(MemberFileTest, AMissingFileEndsTheProgramWithTwoAndCreatesNothing) {
    test::ExpectStop(2, "Runtime error 002 at 0002:0010.", [&] { LoadMembers(list_, file_); });
    EXPECT_TRUE(dir_.Entries().empty());
}

// Cut anywhere, the file either loads whole records cleanly or ends the program with 100 after
// the whole records before the cut; it never crashes or takes in a part of a record.
TEST_F(MemberFileTest, AFileCutAtEveryLengthLoadsCleanlyOrStopsWithOneHundred) {
    const std::string whole = Concatenated({Bora, Cvetin});
    // Both ends count: length 0 is an empty file and whole.size() the uncut one, and neither may
    // stop.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        WriteMemberFile(whole.substr(0, length));
        MemberList list;
        // Rounds down to the records that are complete. One byte more than a record gives 1 with a
        // remainder of 1: the stop comes, yet the first member stays in the list.
        const std::size_t wholeRecords = length / MemberRecordImage::Size;
        if (length % MemberRecordImage::Size == 0) {
            LoadMembers(list, file_);
        } else {
            test::ExpectStop(100, "Runtime error 100 at 0002:0040.",
                             [&] { LoadMembers(list, file_); });
        }
        ASSERT_EQ(CountMembers(list), static_cast<std::int16_t>(wholeRecords));
        EXPECT_FALSE(file_.IsOpen());
        if (wholeRecords > 0) {
            // The head is the last whole record read: Bora with -300 after one, Cvetin with 0x1234
            // after two.
            EXPECT_EQ(GetCardNumber(list.head->member), wholeRecords == 1 ? -300 : 0x1234);
        }
        // The start that finds a journal loads it without a stop (a cut file leaves the list
        // empty), its identity taken of every byte, the cut record's too.
        const bool cut = length % MemberRecordImage::Size != 0;
        // The list still holds what the load above left, so for a cut file the count of 0 below
        // means those members were taken out as well.
        EXPECT_EQ(LoadMembersAsFound(list, file_), !cut);
        EXPECT_EQ(CountMembers(list), static_cast<std::int16_t>(cut ? 0 : wholeRecords));
        // Must hold for length 0 too, and guards the dereference that follows.
        ASSERT_TRUE(file_.LoadedIdentity());
        EXPECT_EQ(ContentsOf(*file_.LoadedIdentity()),
                  ContentsOfBytes(
                      std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), length)));
    }
}

}  // namespace
}  // namespace videoklub
