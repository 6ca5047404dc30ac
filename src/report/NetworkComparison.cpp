#include "report/NetworkComparison.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "format/NumberFormat.h"
#include "report/JsonFields.h"

namespace eqnet {

namespace {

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
    std::sort(values.begin(), values.end(), [](double a, double b) { return a < b || (a == a && b != b); });
    std::array<double, 9> deciles{};
    for (std::size_t k = 1; k <= 9; ++k) {
        // Nearest rank: the smallest value with at least k tenths at or below it.
        const std::size_t rank = (k * values.size() + 9) / 10;
        deciles[k - 1] = values[std::max<std::size_t>(rank, 1) - 1];
    }
    return deciles;
}

double shareOf(const ComparedSample& sample, std::size_t number)
{
    const std::int64_t count = number < sample.coordinationCounts.size() ? sample.coordinationCounts[number] : 0;
    return sample.pores == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(sample.pores);
}

std::size_t coordinationRows(const ComparedSample& a, const ComparedSample& b)
{
    return std::max(a.coordinationCounts.size(), b.coordinationCounts.size());
}

struct DecileFigure {
    const char* label;
    const char* key;
    ComparedSample::Deciles ComparedSample::*deciles;
};

constexpr DecileFigure decileFigures[] = {
    {"pore radius", "pore_radius", &ComparedSample::poreRadius},
    {"throat radius", "throat_radius", &ComparedSample::throatRadius},
    {"throat length", "throat_length", &ComparedSample::throatLength},
    {"throat shape factor", "throat_shape_factor", &ComparedSample::throatShapeFactor},
};

// ---- text ----

constexpr std::size_t labelWidth = 30;
constexpr std::size_t columnWidth = 16;

void pad(std::string& out, const std::string& text, std::size_t width)
{
    out += text;
    out.append(text.size() < width ? width - text.size() : 1, ' ');
}

std::string differenceText(std::optional<double> difference)
{
    if (!difference) {
        return "-";
    }
    const double percent = *difference * 100.0;
    return (percent >= 0.0 ? "+" : "") + formatConsoleDouble(percent) + " %";
}

void appendRow(std::string& out, const std::string& label, const std::string& a, const std::string& b,
               std::optional<double> difference)
{
    out += "  ";
    pad(out, label, labelWidth);
    pad(out, a, columnWidth);
    pad(out, b, columnWidth);
    out += differenceText(difference);
    out += '\n';
}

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
        if (da && db) {
            appendNumberRow(out, label, (*da)[k], (*db)[k]);
        } else {
            appendRow(out, label, da ? formatConsoleDouble((*da)[k]) : "none",
                      db ? formatConsoleDouble((*db)[k]) : "none", std::nullopt);
        }
    }
}

// ---- JSON ----

void appendJsonText(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[code >> 4];
            out += hex[code & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonOptional(std::string& out, std::optional<double> value)
{
    if (value) {
        appendJsonNumber(out, *value);
    } else {
        out += "null";
    }
}

void appendSampleJson(std::string& out, const char* key, const ComparedSample& sample)
{
    appendJsonKey(out, 2, key);
    out += "{\n";
    appendJsonKey(out, 4, "name");
    appendJsonText(out, sample.name);
    out += ",\n";
    appendJsonInteger(out, 4, "pores", sample.pores);
    appendJsonInteger(out, 4, "throats", sample.throats);
    appendJsonDouble(out, 4, "porosity", sample.porosity);
    appendJsonKey(out, 4, "mean_coordination");
    appendJsonOptional(out, sample.meanCoordination);
    out += "\n  },\n";
}

void appendDecilesJson(std::string& out, const ComparedSample::Deciles& deciles)
{
    if (!deciles) {
        out += "null";
        return;
    }
    out += '[';
    for (std::size_t k = 0; k < 9; ++k) {
        out += k == 0 ? "" : ", ";
        appendJsonNumber(out, (*deciles)[k]);
    }
    out += ']';
}

void appendDecileDifferencesJson(std::string& out, const ComparedSample::Deciles& a, const ComparedSample::Deciles& b)
{
    out += '[';
    for (std::size_t k = 0; k < 9; ++k) {
        out += k == 0 ? "" : ", ";
        appendJsonOptional(out, a && b ? relativeDifference((*a)[k], (*b)[k]) : std::nullopt);
    }
    out += ']';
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
        if (row.coordinationNumber < 0) {
            continue;
        }
        const auto number = static_cast<std::size_t>(row.coordinationNumber);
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
    std::string out = "{\n";
    appendSampleJson(out, "a", a);
    appendSampleJson(out, "b", b);
    out += "  \"relative_difference\": {\n";
    for (const auto& [key, pair] : {std::pair{"pores", std::pair{double(a.pores), double(b.pores)}},
                                    std::pair{"throats", std::pair{double(a.throats), double(b.throats)}},
                                    std::pair{"porosity", std::pair{a.porosity, b.porosity}}}) {
        appendJsonKey(out, 4, key);
        appendJsonOptional(out, relativeDifference(pair.first, pair.second));
        out += ",\n";
    }
    appendJsonKey(out, 4, "mean_coordination");
    appendJsonOptional(out,
                       a.meanCoordination && b.meanCoordination
                           ? relativeDifference(*a.meanCoordination, *b.meanCoordination)
                           : std::nullopt);
    out += "\n  },\n  \"coordination\": [";
    for (std::size_t number = 0; number < coordinationRows(a, b); ++number) {
        out += number == 0 ? "\n" : ",\n";
        out += "    {\"number\": " + std::to_string(number) + ", \"a_share\": ";
        appendJsonNumber(out, shareOf(a, number));
        out += ", \"b_share\": ";
        appendJsonNumber(out, shareOf(b, number));
        out += ", \"relative_difference\": ";
        appendJsonOptional(out, relativeDifference(shareOf(a, number), shareOf(b, number)));
        out += "}";
    }
    out += coordinationRows(a, b) == 0 ? "],\n" : "\n  ],\n";
    out += "  \"deciles\": {\n";
    for (std::size_t f = 0; f < std::size(decileFigures); ++f) {
        const DecileFigure& figure = decileFigures[f];
        appendJsonKey(out, 4, figure.key);
        out += "{\"a\": ";
        appendDecilesJson(out, a.*figure.deciles);
        out += ", \"b\": ";
        appendDecilesJson(out, b.*figure.deciles);
        out += ", \"relative_difference\": ";
        appendDecileDifferencesJson(out, a.*figure.deciles, b.*figure.deciles);
        out += f + 1 < std::size(decileFigures) ? "},\n" : "}\n";
    }
    out += "  }\n}\n";
    return out;
}

} // namespace eqnet
