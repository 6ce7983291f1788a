// The member file from arbitrary bytes: a load takes every whole record (or stops with 100 at
// a cut one), the save that follows writes well-formed records in the list's order, and a load
// of what was saved gives the same members, in the reverse order, which save to the records of
// the first file in its own order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/stops.h"
#include "fuzz_folder.h"
#include "members/member_file.h"
#include "members/member_file_format.h"
#include "storage/data_file_names.h"
#include "support/club_invariants.h"

namespace videoklub::fuzz {
namespace {

void ExpectWellFormed(std::string_view saved, std::size_t records) {
    if (saved.size() != records * MemberRecordSize) {
        Fail("a saved member file of " + std::to_string(saved.size()) + " bytes");
    }
    struct Field {
        std::size_t offset, width, most;
    };
    std::vector<Field> fields{{MemberNameLengthOffset, MemberNameWidth, MemberNameWidth}};
    for (std::size_t slot = 0; slot < MemberTitleSlotCount; ++slot) {
        fields.push_back(
            {MemberTitlesOffset + slot * MemberTitleSlotSize, MemberTitleWidth, MemberTitleWidth});
    }
    for (std::size_t at = 0; at < saved.size(); at += MemberRecordSize) {
        const std::string_view record = saved.substr(at, MemberRecordSize);
        for (const Field& field : fields) {
            const std::size_t length = static_cast<std::uint8_t>(record[field.offset]);
            if (length > field.most) {
                Fail("a saved length byte of " + std::to_string(length));
            }
            for (std::size_t i = length; i < field.width; ++i) {
                if (record[field.offset + 1 + i] != '\0') {
                    Fail("a byte behind a saved string's length");
                }
            }
        }
    }
}

// The input's record as the program reads it: the bytes behind each string's length zeroed.
std::string Tidied(std::string_view record) {
    std::string tidy(record);
    auto tidyField = [&](std::size_t offset, std::size_t width) {
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::uint8_t>(tidy[offset]), width);
        tidy[offset] = static_cast<char>(length);
        std::fill(tidy.begin() + static_cast<std::ptrdiff_t>(offset + 1 + length),
                  tidy.begin() + static_cast<std::ptrdiff_t>(offset + 1 + width), '\0');
    };
    tidyField(MemberNameLengthOffset, MemberNameWidth);
    for (std::size_t slot = 0; slot < MemberTitleSlotCount; ++slot) {
        tidyField(MemberTitlesOffset + slot * MemberTitleSlotSize, MemberTitleWidth);
    }
    return tidy;
}

}  // namespace
}  // namespace videoklub::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace videoklub;
    using namespace videoklub::fuzz;
    const FuzzFolder& folder = TheFuzzFolder();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    folder.Write(MemberFileName, input);

    const std::size_t whole = size / MemberRecordSize;
    MemberList list;
    MemberFile file(folder.Path());
    try {
        LoadMembers(list, file);
    } catch (const ProgramStop& stop) {
        if (size % MemberRecordSize == 0 || stop.status != ShortReadError) {
            Fail("the load stopped with " + std::to_string(stop.status));
        }
        if (CountMembers(list) != static_cast<int>(whole)) {
            Fail("the whole records before a cut one are not all in the list");
        }
        return 0;
    }
    if (size % MemberRecordSize != 0) {
        Fail("a cut record loaded without the stop");
    }
    if (CountMembers(list) != static_cast<int>(whole)) {
        Fail("the list does not hold one member per record");
    }

    SaveMembers(list, file);
    const std::string saved = folder.Read(MemberFileName);
    ExpectWellFormed(saved, whole);
    // The first save holds the records last first, each as the program reads it.
    for (std::size_t k = 0; k < whole; ++k) {
        const std::string_view record =
            input.substr((whole - 1 - k) * MemberRecordSize, MemberRecordSize);
        if (saved.compare(k * MemberRecordSize, MemberRecordSize, Tidied(record)) != 0) {
            Fail("saved record " + std::to_string(k + 1) + " is not the loaded one");
        }
    }
    MemberList again;
    MemberFile reread(folder.Path());
    LoadMembers(again, reread);
    if (test::DescribeMembers(again, true) != test::DescribeMembers(list)) {
        Fail("the saved file loads as other members");
    }
    SaveMembers(again, reread);
    const std::string second = folder.Read(MemberFileName);
    for (std::size_t k = 0; k < whole; ++k) {
        if (second.compare(k * MemberRecordSize, MemberRecordSize, saved,
                           (whole - 1 - k) * MemberRecordSize, MemberRecordSize) != 0) {
            Fail("the members loaded back save to other records");
        }
    }
    return 0;
}
