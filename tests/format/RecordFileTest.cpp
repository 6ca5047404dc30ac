/*
 * Checks how RecordFile splits text into records and what its errors say. One test flattens the
 * records to strings and compares them for many block sizes; the other reads a single record and
 * converts its fields by column. Each successful call to next makes another record the one that
 * line and the field readers refer to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFolder.h"
#include "base/RunError.h"
#include "format/RecordFile.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// Every record as "line: field|field|...".
std::vector<std::string> recordsOf(const std::filesystem::path& path, std::size_t blockSize)
{
    RecordFile file(path, blockSize);
    std::vector<std::string> records;
    // The records read here have one to three fields, yet 8 is passed, so the argument is not a
    // required count.
    while (file.next(8)) {
        std::string record = std::to_string(file.line()) + ":";
        for (std::size_t column = 1; column <= file.fieldCount(); ++column) {
            record += std::string(file.field(column)) + "|";
        }
        records.push_back(record);
    }
    return records;
}

// Records and line numbers do not depend on where the blocks end: blocks
// of every size from 2 bytes cut fields, CRLF pairs and long lines.
TEST(RecordFile, RecordsDoNotDependOnTheBlockSize)
{
    RunFolder folder;
    const std::string longLine(300, '7');
    // The mark is a literal of its own because a hex escape runs on through the hex digits after
    // it and would take in the 1.
    folder.write("f.dat",
                 "\xEF\xBB\xBF"
                 "1 2\t3\r\n\r\n  4   5 \r6\n\n\t\n"
                     + longLine + " 8\r\n9 10");
    const std::vector<std::string> expected = {"1:1|2|3|", "3:4|5|", "4:6|", "7:" + longLine + "|8|", "8:9|10|"};
    for (std::size_t blockSize = 2; blockSize < 40; ++blockSize) {
        EXPECT_EQ(recordsOf(folder.path() / "f.dat", blockSize), expected) << "block size " << blockSize;
    }
    EXPECT_EQ(recordsOf(folder.path() / "f.dat", RecordFile::defaultBlockSize), expected);
}

TEST(RecordFile, MessagesNameTheFileLineAndColumn)
{
    RunFolder folder;
    folder.write("f.dat", "\n 12 x 2.5\n");
    const std::string name = (folder.path() / "f.dat").string();
    RecordFile file(folder.path() / "f.dat");
    ASSERT_TRUE(file.next(3));
    EXPECT_EQ(file.whole(1, "count"), 12);
    EXPECT_EQ(file.real(3, "length"), 2.5);
    try {
        file.real(2, "neighbour");
        ADD_FAILURE();
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()), name + ", line 2: column 2 (neighbour): expected a number, found \"x\"");
    }
    try {
        file.whole(2, "neighbour", 4);
        ADD_FAILURE();
    } catch (const RunError& error) {
        EXPECT_EQ(std::string(error.what()),
                  name + ", line 2: column 2 (neighbour 4): expected a whole number, found \"x\"");
    }
    EXPECT_FALSE(file.next(3));
    EXPECT_THROW(RecordFile(folder.path() / "missing.dat"), RunError);
}

} // namespace
} // namespace eqnet
