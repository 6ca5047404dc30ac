/*
 * Compares two pore networks by counts, porosity, coordination and size deciles. compareFigures
 * reduces the statistics of one side to a ComparedSample, and the two formatters then need just a
 * pair of samples, not the rows behind them. A is the reference throughout: relativeDifference
 * measures B from A, and an empty result means that no comparison is possible, which the text
 * shows as a dash. Text and JSON walk the same decileFigures table and the same range of
 * coordination numbers, so a change to either reaches both.
 */
#include "report/NetworkComparison.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "format/JsonWriter.h"
#include "format/NumberFormat.h"
#include "report/LabelledLine.h"

namespace eqnet {

namespace {

// Copies one field of each row and sorts the copy, so the rows keep their order. The field
// argument is a callable that takes a row and returns its number.
template <typename Row, typename Field>
ComparedSample::Deciles decilesOf(const std::vector<Row>& rows, Field field)
{
    if (rows.empty()) {
        return std::nullopt;
    }
    std::vector<double> values;
    values.reserve(rows.size());
    for (const Row& row : rows) {
        values.push_back(field(row));
    }
    // Places NaN after all numbers. A plain less-than is no valid ordering for std::sort once a
    // NaN is present, and the sort would then have undefined behaviour.
    std::sort(values.begin(), values.end(), [](double a, double b) { return a < b || (a == a && b != b); });
    std::array<double, 9> deciles{};
    // Adding 9 before the integer division rounds k tenths of the count up. With 25 values, k = 1
    // gives 34 / 10 = 3 and k = 5 gives 134 / 10 = 13, the median. With 4 values, k = 1 and k = 2
    // both give rank 1, so small samples repeat values.
    for (std::size_t k = 1; k <= 9; ++k) {
        // Nearest rank: the smallest value with at least k tenths at or below it.
        const std::size_t rank = (k * values.size() + 9) / 10;
        // Ranks count from 1 and the array from 0. For k up to 9 the rank cannot pass the number
        // of values: a single value gives (9 + 9) / 10 = 1.
        deciles[k - 1] = values[std::max<std::size_t>(rank, 1) - 1];
    }
    return deciles;
}

// The share of a sample's pores with this coordination number: 50 of 200 pores give 0.25. A number
// past the end of the counts gives 0, so the sample with the shorter list can be asked for numbers
// that just the other one has. A sample without pores gives 0 too, which avoids dividing by zero.
double shareOf(const ComparedSample& sample, std::size_t number)
{
    const std::int64_t count = number < sample.coordinationCounts.size() ? sample.coordinationCounts[number] : 0;
    return sample.pores == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(sample.pores);
}

// The counts are indexed by coordination number, so this is the largest number in either sample
// plus one, or 0 when both lists are empty.
std::size_t coordinationRows(const ComparedSample& a, const ComparedSample& b)
{
    return std::max(a.coordinationCounts.size(), b.coordinationCounts.size());
}

// The pointer to member picks the same deciles out of A and of B, so one loop can serve each
// figure.
struct DecileFigure {
    const char* label;
    const char* key;
    ComparedSample::Deciles ComparedSample::*deciles;
};

// The order here is the order of the figures in both reports. A further figure needs a row here
// and a field that compareFigures fills.
constexpr DecileFigure decileFigures[] = {
    {"pore radius", "pore_radius", &ComparedSample::poreRadius},
    {"throat radius", "throat_radius", &ComparedSample::throatRadius},
    {"throat length", "throat_length", &ComparedSample::throatLength},
    {"throat shape factor", "throat_shape_factor", &ComparedSample::throatShapeFactor},
};

// ---- text ----

constexpr std::size_t labelWidth = 30;
// With the indent of 2 and the label column of 30, A's values start after 32 characters, B's after
// 48 and the differences after 64, as long as no text overflows its column.
constexpr std::size_t columnWidth = 16;

// Takes a fraction and shows it as a percentage: 0.25 becomes 25 with a plus sign. Zero gets the
// plus sign as well, while a negative number brings its own sign.
std::string differenceText(std::optional<double> difference)
{
    if (!difference) {
        return "-";
    }
    const double percent = *difference * 100.0;
    return (percent >= 0.0 ? "+" : "") + formatConsoleDouble(percent) + " %";
}

// Takes the values as finished text, so that a caller can pass "none" where there is no number.
void appendRow(std::string& out, const std::string& label, const std::string& a, const std::string& b,
               std::optional<double> difference)
{
    out += "  ";
    appendPadded(out, label, labelWidth);
    appendPadded(out, a, columnWidth);
    appendPadded(out, b, columnWidth);
    out += differenceText(difference);
    out += '\n';
}

// The difference comes from the full values, not from the digits printed beside it.
void appendNumberRow(std::string& out, const std::string& label, double a, double b)
{
    appendRow(out, label, formatConsoleDouble(a), formatConsoleDouble(b), relativeDifference(a, b));
}

void appendDecileRows(std::string& out, const DecileFigure& figure, const ComparedSample& a, const ComparedSample& b)
{
    const auto& da = a.*figure.deciles;
    const auto& db = b.*figure.deciles;
    for (std::size_t k = 0; k < 9; ++k) {
        const std::string label = std::string(figure.label) + " D" + std::to_string(k + 1);
        // When just one sample has deciles, its values are still shown beside "none", with a dash
        // for the difference.
        if (da && db) {
            appendNumberRow(out, label, (*da)[k], (*db)[k]);
        } else {
            appendRow(out, label, da ? formatConsoleDouble((*da)[k]) : "none",
                      db ? formatConsoleDouble((*db)[k]) : "none", std::nullopt);
        }
    }
}

// ---- JSON ----

void appendSampleJson(JsonWriter& json, const char* key, const ComparedSample& sample)
{
    json.key(key).beginObject();
    json.key("name").text(sample.name);
    json.key("pores").integer(sample.pores);
    json.key("throats").integer(sample.throats);
    json.key("porosity").number(sample.porosity);
    json.key("mean_coordination").number(sample.meanCoordination);
    json.end();
}

void appendDifferencesJson(JsonWriter& json, const ComparedSample& a, const ComparedSample& b)
{
    json.key("relative_difference").beginObject();
    json.key("pores").number(relativeDifference(double(a.pores), double(b.pores)));
    json.key("throats").number(relativeDifference(double(a.throats), double(b.throats)));
    json.key("porosity").number(relativeDifference(a.porosity, b.porosity));
    // Both means must exist before they are dereferenced; otherwise the member gets an empty
    // value.
    json.key("mean_coordination")
        .number(a.meanCoordination && b.meanCoordination ? relativeDifference(*a.meanCoordination, *b.meanCoordination)
                                                         : std::nullopt);
    json.end();
}

// No number is skipped here, so an entry's position in the array equals its coordination number.
void appendCoordinationJson(JsonWriter& json, const ComparedSample& a, const ComparedSample& b)
{
    json.key("coordination").beginArray();
    for (std::size_t number = 0; number < coordinationRows(a, b); ++number) {
        json.beginObject(JsonWriter::Layout::oneLine);
        json.key("number").integer(static_cast<std::int64_t>(number));
        json.key("a_share").number(shareOf(a, number));
        json.key("b_share").number(shareOf(b, number));
        json.key("relative_difference").number(relativeDifference(shareOf(a, number), shareOf(b, number)));
        json.end();
    }
    json.end();
}

// Writes exactly one value, either null or an array of nine, so the caller must have written the
// key just before.
void appendDecilesJson(JsonWriter& json, const ComparedSample::Deciles& deciles)
{
    if (!deciles) {
        json.null();
        return;
    }
    json.beginArray(JsonWriter::Layout::oneLine);
    for (const double value : *deciles) {
        json.number(value);
    }
    json.end();
}

// One member a figure: its deciles in A and B and B's relative differences.
void appendDecileFiguresJson(JsonWriter& json, const ComparedSample& a, const ComparedSample& b)
{
    json.key("deciles").beginObject();
    for (const DecileFigure& figure : decileFigures) {
        const ComparedSample::Deciles& da = a.*figure.deciles;
        const ComparedSample::Deciles& db = b.*figure.deciles;
        json.key(figure.key).beginObject(JsonWriter::Layout::oneLine);
        appendDecilesJson(json.key("a"), da);
        appendDecilesJson(json.key("b"), db);
        json.key("relative_difference").beginArray();
        // Runs nine times even when a sample has no deciles, so that entry k belongs to decile k +
        // 1 in any case.
        for (std::size_t k = 0; k < 9; ++k) {
            json.number(da && db ? relativeDifference((*da)[k], (*db)[k]) : std::nullopt);
        }
        json.end();
        json.end();
    }
    json.end();
}

} // namespace

ComparedSample compareFigures(const Statistics& statistics, std::string name)
{
    ComparedSample sample;
    sample.name = std::move(name);
    sample.pores = static_cast<std::int64_t>(statistics.pores.size());
    sample.throats = static_cast<std::int64_t>(statistics.throats.size());
    sample.porosity = porosity(statistics);
    sample.meanCoordination = meanCoordination(statistics);
    for (const PoreDataRow& row : statistics.pores) {
        // A negative number would turn into a huge index in the cast below. The pore still counts
        // in sample.pores, so the shares can then add up to less than 1.
        if (row.coordinationNumber < 0) {
            continue;
        }
        const auto number = static_cast<std::size_t>(row.coordinationNumber);
        // Grows the list to the largest number seen so far, filling gaps with zeros: after 2 and
        // then 5 it has 6 entries, with 3 and 4 at 0.
        if (number >= sample.coordinationCounts.size()) {
            sample.coordinationCounts.resize(number + 1, 0);
        }
        ++sample.coordinationCounts[number];
    }
    sample.poreRadius = decilesOf(statistics.pores, [](const PoreDataRow& row) { return row.radius; });
    sample.throatRadius = decilesOf(statistics.throats, [](const ThroatDataRow& row) { return row.radius; });
    sample.throatLength = decilesOf(statistics.throats, [](const ThroatDataRow& row) { return row.length; });
    sample.throatShapeFactor = decilesOf(statistics.throats, [](const ThroatDataRow& row) { return row.shapeFactor; });
    return sample;
}

// Dividing by the absolute value keeps the sign tied to the direction of change: from 4 to 3 gives
// -0.25, and from -2 to -1 gives +0.5, a rise.
std::optional<double> relativeDifference(double a, double b)
{
    if (a == 0.0 || !std::isfinite(a) || !std::isfinite(b)) {
        return std::nullopt;
    }
    return (b - a) / std::abs(a);
}

std::string formatComparison(const ComparedSample& a, const ComparedSample& b)
{
    std::string out = "A: " + a.name + "\nB: " + b.name + "\n";
    appendRow(out, "", "A", "B", std::nullopt);
    // Removes the dash and line end that appendRow has just written, so the 2 must follow any
    // change to the mark for a missing difference.
    out.resize(out.size() - 2); // no difference mark in the heading
    out += "B against A\n";
    appendNumberRow(out, "pores", static_cast<double>(a.pores), static_cast<double>(b.pores));
    appendNumberRow(out, "throats", static_cast<double>(a.throats), static_cast<double>(b.throats));
    appendNumberRow(out, "porosity (without clay)", a.porosity, b.porosity);
    if (a.meanCoordination && b.meanCoordination) {
        appendNumberRow(out, "mean coordination", *a.meanCoordination, *b.meanCoordination);
    } else {
        appendRow(out, "mean coordination", a.meanCoordination ? formatConsoleDouble(*a.meanCoordination) : "none",
                  b.meanCoordination ? formatConsoleDouble(*b.meanCoordination) : "none", std::nullopt);
    }
    for (std::size_t number = 0; number < coordinationRows(a, b); ++number) {
        // A number found in one sample alone still gets its row. If A's share is the 0, the
        // difference is a dash, since nothing can be measured relative to it.
        if (shareOf(a, number) != 0.0 || shareOf(b, number) != 0.0) {
            appendNumberRow(out, "share of coordination " + std::to_string(number), shareOf(a, number),
                            shareOf(b, number));
        }
    }
    for (const DecileFigure& figure : decileFigures) {
        appendDecileRows(out, figure, a, b);
    }
    return out;
}

std::string formatComparisonJson(const ComparedSample& a, const ComparedSample& b)
{
    std::string out;
    JsonWriter json(out);
    json.beginObject();
    appendSampleJson(json, "a", a);
    appendSampleJson(json, "b", b);
    appendDifferencesJson(json, a, b);
    appendCoordinationJson(json, a, b);
    appendDecileFiguresJson(json, a, b);
    json.end();
    return out;
}

} // namespace eqnet
