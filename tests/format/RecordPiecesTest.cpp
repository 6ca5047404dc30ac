#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunFolder.h"
#include "format/RecordFile.h"
#include "format/RecordPieces.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// Cut at every size from one byte, the pieces of a file whose ids run from
// 1 follow one another, each after the first starting at the line of a
// record, and hold its records once each; CR, CRLF and blank lines between
// them change nothing.
TEST(RecordPieces, PiecesStartAtRecordLinesAndHoldEveryRecordOnce)
{
    RunFolder folder;
    const std::string text = "\xEF\xBB\xBF"
                             "1 2 3\r\n\r\n  2 5 \r3 6\n\n\t\n4 "
        + std::string(300, '7') + "\r\n5 10";
    folder.write("f.dat", text);
    const RecordFile file(folder.path() / "f.dat");
    for (std::size_t size = 1; size <= text.size() + 1; ++size) {
        const auto pieces = recordPieces(file, file.offset(), 5, size, 3);
        ASSERT_TRUE(pieces) << size;
        ASSERT_FALSE(pieces->empty());
        EXPECT_EQ(pieces->front().begin, 3u) << "after the byte-order mark";
        EXPECT_EQ(pieces->back().end, text.size());
        int next = 1;
        for (std::size_t k = 0; k < pieces->size(); ++k) {
            const RecordPiece& piece = (*pieces)[k];
            EXPECT_EQ(piece.firstId, next) << size;
            next += piece.count;
            if (k > 0) {
                EXPECT_EQ(piece.begin, (*pieces)[k - 1].end);
                EXPECT_GE(piece.count, 1);
                EXPECT_TRUE(text[piece.begin - 1] == '\n' || text[piece.begin - 1] == '\r') << size;
                const std::size_t field = text.find_first_not_of(" \t", piece.begin);
                EXPECT_EQ(text.substr(field, 1), std::to_string(piece.firstId)) << size;
            }
        }
        EXPECT_EQ(next, 6) << size;
    }
}

// Ids that no file of that many records in order has give no pieces (the
// reading in order then tells the fault); ids that do but sit in the wrong
// place are left to the reading of the pieces.
TEST(RecordPieces, IdsOutOfOrderOrBeyondTheCountGiveNoPieces)
{
    RunFolder folder;
    struct Case {
        std::string text;
        int records;
        bool cut;
    };
    const Case cases[] = {
        {"1 a\n2 b\n3 c\n", 3, true},  {"1 a\n3 b\n2 c\n", 3, false}, {"1 a\n2 b\n2 c\n", 3, false},
        {"1 a\n2 b\n3 c\n", 2, false}, {"1 a\nx b\n3 c\n", 3, true},
    };
    for (const Case& c : cases) {
        folder.write("f.dat", c.text);
        const RecordFile file(folder.path() / "f.dat");
        EXPECT_EQ(recordPieces(file, 0, c.records, 2, 2).has_value(), c.cut) << c.text;
    }
}

} // namespace
} // namespace eqnet
