#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/RecordFile.h"
#include "input/NumberScan.h"
#include "input/TokenReader.h"

namespace eqnet {

// The text of a piece of a record file (see RecordPieces.h), read number by
// number in place. It takes what RecordFile takes, and nothing else: fields
// parted by blanks and tabs, lines ended by CR or LF, fields of at most
// RecordFile::longestField bytes, and runs of white space of at most
// RecordFile::longestSpaceRun bytes (the runs at the two ends of the piece
// are kept, for the caller to add to those of the pieces beside it). A
// number reads as RecordFile::whole and real read it. Any other text is a
// fault, which reading the file in order then reports.
class PieceText {
public:
    // The bytes read behind the text, all '\n': they end the last field,
    // and the eight-byte steps of the number scans stay within them.
    static constexpr std::size_t padding = 64;

    // `text` has `size` bytes of the piece and `padding` bytes behind them.
    PieceText(const char* text, std::size_t size) : p(text), end(text + size) { }

    // Moves to the first field of the next record: false at the end of the
    // piece, or after too long a run of white space (then faulty()).
    bool nextRecord()
    {
        const char* const from = p;
        while (p < end && (isBlank(*p) || isLineEnd(*p))) {
            ++p;
        }
        addSpace(static_cast<std::size_t>(p - from));
        return p < end && !tooMuchSpace;
    }

    // The next field of the current record, as a whole number or a real:
    // false if the record has no more fields or the field is not one.
    bool whole(int& value)
    {
        if (!atField()) {
            return false;
        }
        const char* q = p;
        if (!scanShortWhole(q, end, value) || !endsField(*q)) {
            return wholeToken(value);
        }
        return took(q);
    }
    bool real(double& value)
    {
        if (!atField()) {
            return false;
        }
        const char* q = p;
        if (!scanShortReal(q, end + padding, value) || !endsField(*q)) {
            return realToken(value);
        }
        return took(q);
    }
    // The two with a check of the value, as RecordFile's.
    bool atLeastZero(double& value) { return real(value) && value >= 0.0; }
    bool positive(double& value) { return real(value) && value > 0.0; }

    // True when the current record has no further field.
    bool recordEnds()
    {
        skipBlanks();
        return !tooMuchSpace && (p >= end || isLineEnd(*p));
    }

    bool faulty() const { return tooMuchSpace; }
    // The white space before the first field of the piece (all of it when
    // there is none), and after its last field.
    std::size_t leadingSpace() const { return sawField ? leading : run; }
    std::size_t trailingSpace() const { return run; }
    bool hasField() const { return sawField; }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
    static bool endsField(char c) { return isBlank(c) || isLineEnd(c); }

    void addSpace(std::size_t bytes)
    {
        run += bytes;
        tooMuchSpace = tooMuchSpace || run > RecordFile::longestSpaceRun;
    }
    // Network files are mostly blanks that pad fixed-width fields: eight
    // at a time (the padding keeps the reads within the buffer).
    static bool eightBlanks(const char* at)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word == 0x2020202020202020u;
    }
    void skipBlanks()
    {
        const char* const from = p;
        while (p < end && eightBlanks(p)) {
            p += 8;
        }
        while (p < end && isBlank(*p)) {
            ++p;
        }
        addSpace(static_cast<std::size_t>(p - from));
    }
    bool atField()
    {
        skipBlanks();
        return !tooMuchSpace && p < end && !isLineEnd(*p);
    }
    // Past a field that ends at `q`, if it is not too long.
    bool took(const char* q)
    {
        if (static_cast<std::size_t>(q - p) > RecordFile::longestField) {
            return false;
        }
        if (!sawField) {
            sawField = true;
            leading = run;
        }
        run = 0;
        p = q;
        return true;
    }
    // The field as a token, for the forms the scans leave to the general
    // conversion.
    std::string_view token() const
    {
        const char* q = p;
        while (!endsField(*q)) {
            ++q;
        }
        return {p, static_cast<std::size_t>(q - p)};
    }
    bool wholeToken(int& value)
    {
        const std::string_view text = token();
        return parseWholeNumber(text, value) == ParseStatus::ok && took(text.data() + text.size());
    }
    bool realToken(double& value)
    {
        const std::string_view text = token();
        return parseReal(text, value) == ParseStatus::ok && took(text.data() + text.size());
    }

    const char* p;
    const char* end;
    std::size_t run = 0; // white space since the last field
    std::size_t leading = 0;
    bool sawField = false;
    bool tooMuchSpace = false;
};

} // namespace eqnet
