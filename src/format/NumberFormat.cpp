#include "format/NumberFormat.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace eqnet {

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

// Rewrites a two-digit exponent ("e-05") as three digits ("e-005") in place;
// returns the new length. Text without an exponent is left alone.
int widenExponent(char* text, int length)
{
    const char* e = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(length)));
    if (e == nullptr) {
        return length;
    }
    const int digitsStart = static_cast<int>(e - text) + 2; // past 'e' and the sign
    const int digits = length - digitsStart;
    if (digits >= 3) {
        return length;
    }
    const int pad = 3 - digits;
    std::memmove(text + digitsStart + pad, text + digitsStart, static_cast<std::size_t>(digits));
    std::memset(text + digitsStart, '0', static_cast<std::size_t>(pad));
    return length + pad;
}

// "00" to "99": two digits at a time.
constexpr char digitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

void writeTwoDigits(char* out, unsigned value)
{
    std::memcpy(out, digitPairs + 2 * value, 2);
}

// 10^k as significand × 2^exponent, the significand's top bit set and the
// product at most 10^k and within 2^-63 of it relative.
struct PowerOfTen {
    std::uint64_t significand;
    int exponent;
};

// Every power a double's five significant digits can call for: 10^(4 - E)
// for the decimal exponents E of the subnormals up to the largest double.
constexpr int smallestPower = -310;
constexpr int largestPower = 330;

// An unsigned integer of fixed length, least significant 32 bits first:
// just enough to build the table below exactly, at compile time.
constexpr std::size_t bigLimbs = 40;
using BigInteger = std::array<std::uint32_t, bigLimbs>;

constexpr void multiplyBy10(BigInteger& number)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : number) {
        const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
}

// floor(number / 10): the floor of a floor is the floor of the whole, so
// dividing 2^n by 10 again and again gives floor(2^n / 10^k) exactly.
constexpr void divideBy10(BigInteger& number)
{
    std::uint64_t remainder = 0;
    for (std::size_t k = bigLimbs; k-- > 0;) {
        const std::uint64_t part = (remainder << 32) | number[k];
        number[k] = static_cast<std::uint32_t>(part / 10);
        remainder = part % 10;
    }
}

constexpr int bitLength(const BigInteger& number)
{
    for (std::size_t k = bigLimbs; k-- > 0;) {
        if (number[k] != 0) {
            return static_cast<int>(32 * k) + 32 - std::countl_zero(number[k]);
        }
    }
    return 0;
}

// The top 64 bits of number × 2^scale as significand × 2^exponent,
// truncated (the floor, again exact as a floor of a floor).
constexpr PowerOfTen topBits(const BigInteger& number, int scale)
{
    const int length = bitLength(number);
    std::uint64_t significand = 0;
    for (int k = 0; k < 64; ++k) {
        const int index = length - 1 - k;
        const std::uint32_t bit = index >= 0 ? (number[static_cast<std::size_t>(index / 32)] >> (index % 32)) & 1u : 0u;
        significand = (significand << 1) | bit;
    }
    return {significand, length - 64 + scale};
}

// 10^k for k from smallestPower to largestPower: positive powers exactly,
// negative ones as floor(2^n / 10^-k) × 2^-n for a 2^n wide enough to keep
// 64 bits of the smallest.
constexpr auto powerTable()
{
    constexpr int scale = 1200;
    static_assert(scale > 32 * 37 && scale < 32 * static_cast<int>(bigLimbs));
    std::array<PowerOfTen, largestPower - smallestPower + 1> table{};
    BigInteger power{};
    power[0] = 1;
    for (int k = 0; k <= largestPower; ++k) {
        table[static_cast<std::size_t>(k - smallestPower)] = topBits(power, 0);
        multiplyBy10(power);
    }
    BigInteger inverse{};
    inverse[scale / 32] = 1u << (scale % 32);
    for (int k = 1; k <= -smallestPower; ++k) {
        divideBy10(inverse);
        table[static_cast<std::size_t>(-k - smallestPower)] = topBits(inverse, -scale);
    }
    return table;
}

constexpr auto powersOfTen = powerTable();

const PowerOfTen& powerOfTen(int k)
{
    return powersOfTen[static_cast<std::size_t>(k - smallestPower)];
}

// Five significant digits: value = digits × 10^(exponent - 4).
struct FiveDigits {
    std::uint32_t digits;
    int exponent;
};

// The correctly rounded five digits of a finite nonzero magnitude given by
// its bits, or false (take the general conversion) when the value lies too
// near a rounding boundary to decide here, ties included.
//
// The magnitude is M × 2^e with M's top bit set; with E its decimal
// exponent estimated from the binary one (E or one less than the true
// one), M × P × 2^(e+q) for 10^(4-E) ≈ P × 2^q is the value scaled to
// [10^4, 10^6), at most 2^-63 relative below it: an error under 2^-43,
// where the margin kept from every boundary is 2^-40.
[[gnu::always_inline]] inline bool fiveDigitsOf(std::uint64_t bits, FiveDigits& result)
{
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    constexpr std::uint64_t margin = std::uint64_t{1} << 24; // of the fraction's 2^64
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    int binaryExponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
        binaryExponent = biased - 1075;
    }
    const int shift = std::countl_zero(significand);
    significand <<= shift;
    binaryExponent -= shift;
    // floor((e + 63) log10 2), exact over the whole range of doubles.
    int exponent = ((binaryExponent + 63) * 78913) >> 18;
    const int k = 4 - exponent;
    if (k < smallestPower || k > largestPower) {
        return false;
    }
    const PowerOfTen& power = powerOfTen(k);
    const int fractionBits = -(binaryExponent + power.exponent);
    if (fractionBits <= 64 || fractionBits >= 128) {
        return false;
    }
    const Unsigned128 scaled = Unsigned128{significand} * power.significand;
    const auto whole = static_cast<std::uint64_t>(scaled >> fractionBits);
    const auto fraction = static_cast<std::uint64_t>((scaled << (128 - fractionBits)) >> 64);

    // Both roundings are worked out and one chosen, without branches: at
    // least 99999.5 takes one digit fewer, rounded at the tenths of whole.
    const bool fewer = whole > 99999 || (whole == 99999 && fraction >= half);
    const std::uint64_t last = whole % 10;
    std::uint64_t digits = fewer ? whole / 10 + (last >= 5 ? 1 : 0) : whole + (fraction > half ? 1 : 0);
    const bool nearHalf = fraction - (half - margin) < 2 * margin;
    const bool nearTenths = (last == 4 && fraction > ~std::uint64_t{0} - margin) || (last == 5 && fraction < margin);
    const bool undecided = fewer ? whole >= 1000000 || (whole == 99999 && nearHalf) || nearTenths : nearHalf;
    // Fewer than five digits: the estimate was one too high (not seen, but
    // left to the general conversion).
    if (undecided || digits < 10000) {
        return false;
    }
    exponent += fewer ? 1 : 0;
    const bool carry = digits == 100000;
    digits = carry ? 10000 : digits;
    exponent += carry ? 1 : 0;
    result = {static_cast<std::uint32_t>(digits), exponent};
    return true;
}

// "d.dddde±XXX" from five digits and an exponent of at most three digits.
[[gnu::always_inline]] inline void writeFiveDigits(char* out, FiveDigits number)
{
    const std::uint32_t rest = number.digits % 10000;
    out[0] = static_cast<char>('0' + number.digits / 10000);
    out[1] = '.';
    writeTwoDigits(out + 2, rest / 100);
    writeTwoDigits(out + 4, rest % 100);
    out[6] = 'e';
    out[7] = number.exponent < 0 ? '-' : '+';
    const auto absolute = static_cast<unsigned>(number.exponent < 0 ? -number.exponent : number.exponent);
    out[8] = static_cast<char>('0' + absolute / 100);
    writeTwoDigits(out + 9, absolute % 100);
}

constexpr int fiveDigitsLength = 11;

// The network-file notation through the general correctly rounded conversion.
int writeScientificExact(char* out, double value)
{
    const auto result = std::to_chars(out, out + maxNumberChars - 2, value, std::chars_format::scientific, 4);
    return widenExponent(out, static_cast<int>(result.ptr - out));
}

// The sign and the length of the fast notation of value, or 0 when only the
// general conversion can write it (not finite, or near a boundary).
[[gnu::always_inline]] inline int fastScientific(double value, bool& negative, FiveDigits& number)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    negative = (bits >> 63) != 0;
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    if (magnitude == 0) {
        number = {0, 0};
    } else if ((magnitude >> 52) == 0x7ff || !fiveDigitsOf(magnitude, number)) {
        return 0;
    }
    return fiveDigitsLength + (negative ? 1 : 0);
}

// Digits of an unsigned integer: 1 for 0.
int digitCount(std::uint64_t value)
{
    constexpr std::uint64_t powers[] = {1u,
                                        10u,
                                        100u,
                                        1000u,
                                        10000u,
                                        100000u,
                                        1000000u,
                                        10000000u,
                                        100000000u,
                                        1000000000u,
                                        10000000000u,
                                        100000000000u,
                                        1000000000000u,
                                        10000000000000u,
                                        100000000000000u,
                                        1000000000000000u,
                                        10000000000000000u,
                                        100000000000000000u,
                                        1000000000000000000u,
                                        10000000000000000000u};
    // floor(log10) from the bit length, then one more when value reaches the
    // next power; value | 1 has as many digits as value, and 0 one.
    const std::uint64_t odd = value | 1;
    const int estimate = ((64 - std::countl_zero(odd)) * 1233) >> 12;
    return estimate + (odd >= powers[estimate] ? 1 : 0);
}

// Writes the digits of value so that they end just before end.
void writeDigitsBackwards(char* end, std::uint64_t value)
{
    while (value >= 100) {
        end -= 2;
        writeTwoDigits(end, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        writeTwoDigits(end - 2, static_cast<unsigned>(value));
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

// Writes the spaces before a field of the given length at `at` (0 width:
// none) and returns where the field goes: one store as wide as the widest
// field, of which those needed are kept (a field's room holds the store
// whatever the width).
[[gnu::always_inline]] inline char* padField(char* at, int length, int width)
{
    std::memset(at, ' ', LineWriter::maxFieldWidth);
    return width > length ? at + (width - length) : at;
}

// value right-aligned in `width` at `at` (at most 20 characters besides the
// padding); returns the end.
[[gnu::always_inline]] inline char* writeIntegerField(char* at, std::int64_t value, int width)
{
    if (value >= 0 && value < 10) { // flags and the smallest ids
        at = padField(at, 1, width);
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    const bool negative = value < 0;
    // Two's complement negation in unsigned arithmetic is exact for the minimum too.
    const std::uint64_t magnitude
        = negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    const int length = digitCount(magnitude) + (negative ? 1 : 0);
    at = padField(at, length, width);
    if (negative) {
        *at = '-';
    }
    at += length;
    writeDigitsBackwards(at, magnitude);
    return at;
}

// value in the network-file notation right-aligned in `width` at `at`;
// returns the end.
[[gnu::always_inline]] inline char* writeScientificField(char* at, double value, int width)
{
    bool negative = false;
    FiveDigits number{};
    int length = fastScientific(value, negative, number);
    if (length == 0) {
        char buffer[maxNumberChars];
        length = writeScientificExact(buffer, value);
        at = padField(at, length, width);
        std::memcpy(at, buffer, static_cast<std::size_t>(length));
        return at + length;
    }
    at = padField(at, length, width);
    if (negative) {
        *at = '-';
    }
    writeFiveDigits(at + (negative ? 1 : 0), number);
    return at + length;
}

// Writes value (at most 20 characters); returns the length.
int writeInteger(char* out, std::int64_t value)
{
    return static_cast<int>(writeIntegerField(out, value, 0) - out);
}

} // namespace

int writeScientific(char* out, double value)
{
    return static_cast<int>(writeScientificField(out, value, 0) - out);
}

std::string formatConsoleDouble(double value)
{
    char buffer[maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + maxNumberChars - 2, value, std::chars_format::general, 6);
    const int length = widenExponent(buffer, static_cast<int>(result.ptr - buffer));
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The fields are written through a local pointer: stores of characters
// could otherwise alias the member cursor and force it to be read again.
void LineWriter::integer(std::int64_t value, int width)
{
    cursor = writeIntegerField(cursor, value, width);
}

void LineWriter::scientific(double value, int width)
{
    cursor = writeScientificField(cursor, value, width);
}

void appendField(std::string& out, std::string_view text, int width)
{
    const auto size = static_cast<int>(text.size());
    if (width > size) {
        out.append(static_cast<std::size_t>(width - size), ' ');
    }
    out.append(text);
}

void appendInteger(std::string& out, std::int64_t value, int width)
{
    char buffer[maxNumberChars];
    const int length = writeInteger(buffer, value);
    appendField(out, std::string_view(buffer, static_cast<std::size_t>(length)), width);
}

} // namespace eqnet
