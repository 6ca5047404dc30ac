// eqnet-make-statistics: writes seeded, Berea-like input files for eqnet
// ("default.dat", "PoreData.txt", "throatData.txt") of any size. Every value
// is drawn from quantile tables with the project's Mersenne Twister and only
// IEEE basic arithmetic, so a seed gives the same bytes on every machine.

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/RunError.h"
#include "driver/OptionParser.h"
#include "format/NumberFormat.h"
#include "random/MersenneTwister.h"
#include "storage/Transaction.h"

namespace {

constexpr const char* programName = "eqnet-make-statistics";
constexpr const char* usageLine
    = "usage: eqnet-make-statistics --pores N [--throats M] [--box L] [--seed S] [--out DIR] [--help]";

// Deciles (0% = min, 10%, ..., 90%, 100% = max) of a Berea sandstone network
// extracted from a micro-CT image: 6298 pores and 12545 throats in a cube of
// 2.138 mm. Radii and lengths in m, volumes in m3.
using Deciles = std::array<double, 11>;
constexpr Deciles poreRadiusDeciles{2.274e-06, 6.129e-06, 7.999e-06, 9.649e-06, 1.123e-05, 1.325e-05,
                                    1.554e-05, 1.846e-05, 2.195e-05, 2.755e-05, 7.025e-05};
constexpr Deciles poreVolumeDeciles{2.901e-15, 1.13e-14,  1.878e-14, 3.115e-14, 5.024e-14, 7.979e-14,
                                    1.245e-13, 1.994e-13, 3.455e-13, 7.013e-13, 1.084e-11};
constexpr Deciles poreShapeFactorDeciles{0.0102,  0.01915, 0.02188, 0.02382, 0.02555, 0.0273,
                                         0.02899, 0.03079, 0.03316, 0.03642, 0.06195};
constexpr Deciles poreLengthDeciles{5.345e-06, 1.142e-05, 1.561e-05, 1.988e-05, 2.446e-05, 2.96e-05,
                                    3.55e-05,  4.348e-05, 5.014e-05, 6.797e-05, 0.0001952};
constexpr Deciles throatRadiusDeciles{5.362e-07, 1.876e-06, 3.06e-06,  4.135e-06, 5.133e-06, 6.233e-06,
                                      7.268e-06, 8.804e-06, 1.055e-05, 1.355e-05, 5.661e-05};
constexpr Deciles throatVolumeDeciles{1.527e-16, 1.527e-16, 4.581e-16, 1.374e-15, 3.054e-15, 5.039e-15,
                                      8.246e-15, 1.344e-14, 2.26e-14,  4.337e-14, 6.936e-13};
constexpr Deciles throatShapeFactorDeciles{0.009948, 0.02322, 0.02602, 0.02804, 0.02974, 0.03129,
                                           0.03291,  0.03458, 0.03657, 0.03927, 0.0625};
constexpr Deciles throatTotalLengthDeciles{5.345e-06, 6e-05,     8.114e-05, 9.808e-05, 0.0001148, 0.000132,
                                           0.000151,  0.0001723, 0.0001993, 0.0002422, 0.0006352};
constexpr Deciles throatLengthDeciles{9.599e-08, 7.33e-06,  1.199e-05, 1.523e-05, 1.815e-05, 2.125e-05,
                                      2.445e-05, 2.815e-05, 3.297e-05, 4.034e-05, 0.0001091};

// Coordination-number histogram of the same network (number of pores with
// each coordination number; numbers not listed had no pores).
struct CoordinationCount {
    int coordination;
    int pores;
};
constexpr std::array<CoordinationCount, 26> coordinationHistogram{{
    {0, 223}, {1, 685}, {2, 1256}, {3, 1265}, {4, 918}, {5, 639}, {6, 417}, {7, 277}, {8, 175},
    {9, 148}, {10, 95}, {11, 64},  {12, 44},  {13, 35}, {14, 14}, {15, 9},  {16, 12}, {17, 8},
    {18, 2},  {19, 3},  {21, 1},   {22, 2},   {23, 2},  {24, 1},  {27, 1},  {30, 2},
}};

constexpr int coordinationTotal()
{
    int total = 0;
    for (const CoordinationCount& entry : coordinationHistogram) {
        total += entry.pores;
    }
    return total;
}
static_assert(coordinationTotal() == 6298);

// Pore density of that network sets the default box: edge 2.138 mm for 6298 pores.
constexpr double bereaBoxLength = 0.002138;
constexpr double bereaPoreCount = 6298.0;

// How far (in quantile units) a correlated draw may stray from its partner:
// volumes follow radii closely, coordination numbers only loosely.
constexpr double volumeJitter = 0.1;
constexpr double coordinationJitter = 0.5;
constexpr double throatLengthJitter = 0.1;

constexpr double ln2 = 0.6931471805599453;

// Natural logarithm and exponential from + - * / and the exact frexp/ldexp:
// the C library's log and exp may differ in the last bit between systems,
// and the files must not. Accurate to a few units in the last place, far
// finer than the seven digits written.
double portableLog(double x)
{
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent); // x = mantissa * 2^exponent, mantissa in [0.5, 1)
    if (mantissa < 0.7071067811865476) {
        mantissa *= 2.0;
        --exponent;
    }
    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double power = s;
    double series = 0.0;
    for (int k = 1; k <= 31; k += 2) {
        series += power / k;
        power *= s2;
    }
    return 2.0 * series + exponent * ln2;
}

double portableExp(double y)
{
    const double halfways = std::floor(y / ln2 + 0.5);
    const double r = y - halfways * ln2; // |r| <= ln2 / 2
    double term = 1.0;
    double series = 1.0;
    for (int k = 1; k <= 20; ++k) {
        term *= r / k;
        series += term;
    }
    return std::ldexp(series, static_cast<int>(halfways));
}

enum class Scale { linear, logarithmic };

// The value at quantile u in [0, 1], interpolating piecewise between the
// deciles: linearly, or linearly in the logarithm (for positive quantities
// spanning decades, where linear steps would overweight the upper end).
// In the top tenth the position t within it is first raised to
// `topExponent` (1: no change), see meanMatchedTopExponent.
double quantile(const Deciles& deciles, double u, Scale scale, double topExponent = 1.0)
{
    const double position = u * 10.0;
    const auto bracket = std::min(static_cast<std::size_t>(position), std::size_t{9});
    double t = position - static_cast<double>(bracket);
    if (bracket == 9 && topExponent != 1.0 && t > 0.0) {
        t = portableExp(topExponent * portableLog(t));
    }
    const double low = deciles[bracket];
    const double high = deciles[bracket + 1];
    if (scale == Scale::linear) {
        return low + t * (high - low);
    }
    // low * (high / low)^t; t = 0 gives exactly low.
    return low * portableExp(t * portableLog(high / low));
}

// Mean volumes of the same network, m3. The deciles say nothing about how
// the top tenth spreads between its 90 % and 100 % points, and spreading it
// log-uniformly there (up to the single largest pore) would nearly double
// the mean volume, and with it the porosity.
constexpr double poreVolumeMean = 2.703e-13;
constexpr double throatVolumeMean = 1.703e-14;

// The exponent g for which drawing the top tenth as low·(high/low)^(t^g)
// gives the whole log-interpolated distribution the wanted mean: g = 1 is
// log-uniform, a larger g keeps more of the tenth near its 90 % point.
// Found by bisection on a midpoint-rule mean, all in portable arithmetic;
// 1 when even the log-uniform tenth is not above the wanted mean.
double meanMatchedTopExponent(const Deciles& deciles, double mean)
{
    double lowerMean = 0.0; // mean of the lower nine tenths, each log-uniform
    for (std::size_t k = 0; k < 9; ++k) {
        const double low = deciles[k];
        const double high = deciles[k + 1];
        lowerMean += 0.1 * (high == low ? low : (high - low) / portableLog(high / low));
    }
    const double wantedTop = (mean - lowerMean) / 0.1;
    const double low = deciles[9];
    const double logRatio = portableLog(deciles[10] / low);
    auto topMean = [&](double exponent) {
        constexpr int steps = 2048;
        double sum = 0.0;
        for (int k = 0; k < steps; ++k) {
            const double t = (k + 0.5) / steps;
            sum += portableExp(portableExp(exponent * portableLog(t)) * logRatio);
        }
        return low * sum / steps;
    };
    if (!(topMean(1.0) > wantedTop)) {
        return 1.0;
    }
    double below = 1.0; // topMean(below) > wantedTop
    double above = 64.0;
    for (int step = 0; step < 50; ++step) {
        const double middle = 0.5 * (below + above);
        (topMean(middle) > wantedTop ? below : above) = middle;
    }
    return 0.5 * (below + above);
}

// The two exponents, computed once per run.
struct VolumeShapes {
    double pore = meanMatchedTopExponent(poreVolumeDeciles, poreVolumeMean);
    double throat = meanMatchedTopExponent(throatVolumeDeciles, throatVolumeMean);
};

const VolumeShapes& volumeShapes()
{
    static const VolumeShapes shapes;
    return shapes;
}

int coordinationAt(double u)
{
    const double target = u * static_cast<double>(coordinationTotal());
    int cumulative = 0;
    for (const CoordinationCount& entry : coordinationHistogram) {
        cumulative += entry.pores;
        if (target < static_cast<double>(cumulative)) {
            return entry.coordination;
        }
    }
    return coordinationHistogram.back().coordination; // u = 1
}

// A uniform draw near u: u plus a uniform offset of at most `jitter`, folded
// back into [0, 1] at the ends. The fold keeps the result exactly uniform,
// so the partner column keeps its own distribution.
double near(eqnet::MersenneTwister& generator, double u, double jitter)
{
    double v = u + jitter * (2.0 * generator.nextUnit(1.0) - 1.0);
    if (v < 0.0) {
        v = -v;
    }
    if (v > 1.0) {
        v = 2.0 - v;
    }
    return v;
}

void appendNumber(std::string& out, double value)
{
    std::array<char, 32> digits{};
    const auto result
        = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general, 7);
    out.append(digits.data(), result.ptr);
}

void appendNumber(std::string& out, long long value)
{
    eqnet::appendInteger(out, value, 0);
}

// One pore row: coordination volume radius shapeFactor length.
void appendPoreRow(std::string& out, eqnet::MersenneTwister& generator)
{
    const double size = generator.nextUnit(1.0);
    const double volumeU = near(generator, size, volumeJitter);
    const double coordinationU = near(generator, size, coordinationJitter);
    const double shapeU = generator.nextUnit(1.0);
    const double lengthU = generator.nextUnit(1.0);
    appendNumber(out, static_cast<long long>(coordinationAt(coordinationU)));
    out += ' ';
    appendNumber(out, quantile(poreVolumeDeciles, volumeU, Scale::logarithmic, volumeShapes().pore));
    out += ' ';
    appendNumber(out, quantile(poreRadiusDeciles, size, Scale::logarithmic));
    out += ' ';
    appendNumber(out, quantile(poreShapeFactorDeciles, shapeU, Scale::linear));
    out += ' ';
    appendNumber(out, quantile(poreLengthDeciles, lengthU, Scale::logarithmic));
    out += '\n';
}

// One throat row: radius shapeFactor totalLength length volume.
void appendThroatRow(std::string& out, eqnet::MersenneTwister& generator)
{
    const double size = generator.nextUnit(1.0);
    const double volumeU = near(generator, size, volumeJitter);
    const double shapeU = generator.nextUnit(1.0);
    const double totalLengthU = generator.nextUnit(1.0);
    const double lengthU = near(generator, totalLengthU, throatLengthJitter);
    const double totalLength = quantile(throatTotalLengthDeciles, totalLengthU, Scale::logarithmic);
    // The throat itself is part of the pore-to-pore length; only the
    // shortest few could otherwise come out longer than it.
    const double length = std::min(quantile(throatLengthDeciles, lengthU, Scale::logarithmic), totalLength);
    appendNumber(out, quantile(throatRadiusDeciles, size, Scale::logarithmic));
    out += ' ';
    appendNumber(out, quantile(throatShapeFactorDeciles, shapeU, Scale::linear));
    out += ' ';
    appendNumber(out, totalLength);
    out += ' ';
    appendNumber(out, length);
    out += ' ';
    appendNumber(out, quantile(throatVolumeDeciles, volumeU, Scale::logarithmic, volumeShapes().throat));
    out += '\n';
}

struct Options {
    bool showHelp = false;
    std::optional<int> pores;
    std::optional<int> throats;
    std::optional<double> box;
    std::uint32_t seed = 1;
    std::filesystem::path out{"."};
};

void addOptions(eqnet::OptionParser& parser, Options& options)
{
    parser.value("--pores", "--pores needs a value", [&](const std::string& text) {
        options.pores = static_cast<int>(eqnet::wholeValue("--pores", text, eqnet::poreCountRange));
    });
    parser.value("--throats", "--throats needs a value", [&](const std::string& text) {
        options.throats = static_cast<int>(eqnet::wholeValue("--throats", text, eqnet::rowCountRange));
    });
    parser.value("--box", "--box needs a value", [&](const std::string& text) {
        options.box = eqnet::numberValue("--box", text, eqnet::lengthNumber);
    });
    parser.value("--seed", "--seed needs a value", [&](const std::string& text) {
        options.seed = static_cast<std::uint32_t>(eqnet::wholeValue("--seed", text, eqnet::seedRange));
    });
    parser.value("--out", "--out needs a value",
                 [&](const std::string& text) { options.out = eqnet::folderValue("--out", text); });
    parser.flag("--help", options.showHelp, "-h");
}

// The throat count and box that were not given, from the pore count; a
// UsageError without the pore count or when the default throats overflow.
void fillDefaults(Options& options)
{
    if (!options.pores) {
        throw eqnet::UsageError{"--pores is required"};
    }
    if (!options.throats) {
        // Two throat rows per pore: the Berea network has 1.99 throats per
        // pore, so the table covers every throat such a network makes.
        const long long defaultThroats = 2LL * *options.pores;
        if (defaultThroats > INT_MAX) {
            throw eqnet::UsageError{"the default of 2 throats per pore exceeds 2147483647 for --pores "
                                    + std::to_string(*options.pores) + " (give --throats)"};
        }
        options.throats = static_cast<int>(defaultThroats);
    }
    if (!options.box) {
        // Same pore density as the Berea sample: edge 2.138 mm * cbrt(N / 6298).
        const double scale = portableExp(portableLog(static_cast<double>(*options.pores) / bereaPoreCount) / 3.0);
        options.box = bereaBoxLength * scale;
    }
}

// Parses the arguments after the program name ("--name value" or
// "--name=value"); on a bad one leaves a one-line reason in `error`.
std::optional<Options> parseArguments(int argc, char** argv, std::string& error)
{
    Options options;
    eqnet::OptionParser parser(eqnet::OptionParser::Words::wordByWord);
    addOptions(parser, options);
    parser.afterWords([&] {
        if (!options.showHelp) {
            fillDefaults(options);
        }
    });
    if (!parser.parse(argc - 1, argv + 1, programName, usageLine, error)) {
        return std::nullopt;
    }
    return options;
}

std::string helpText()
{
    return std::string(usageLine)
        + "\n"
          "Writes Berea-like statistics files \"default.dat\", \"PoreData.txt\" and \"throatData.txt\"\n"
          "for eqnet into a folder, drawn reproducibly from the deciles of a Berea sandstone network.\n"
          "  --pores N    number of pore rows (required, at least 1)\n"
          "  --throats M  number of throat rows (default 2 * N)\n"
          "  --box L      edge of the cubic box in metres (default: the Berea pore density,\n"
          "               0.002138 * cbrt(N / 6298))\n"
          "  --seed S     seed of the draws, 0 to 4294967295 (default 1)\n"
          "  --out DIR    folder for the files, created if missing (default .)\n"
          "  --help       show this text\n";
}

int failOutput(const std::string& reason)
{
    std::cerr << programName << ": " << reason << '\n';
    return 1;
}

// Why the files cannot be written (one line), or nothing.
using Refusal = std::optional<std::string>;

const std::array<const char*, 3> fileNames{"default.dat", "PoreData.txt", "throatData.txt"};

// The folder, made if missing, holding no target that is a folder or
// anything but a file: its rename would fail after the others had been
// replaced. The reason when it is not so.
Refusal prepareFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        return "cannot create the folder \"" + folder.string() + "\"";
    }
    for (const char* name : fileNames) {
        const auto status = std::filesystem::status(folder / name, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            return "\"" + (folder / name).string() + "\" exists and is not a file";
        }
    }
    return std::nullopt;
}

void appendParameterFile(std::string& text, const Options& options)
{
    text += "Network dimensions X Y Z\n";
    for (int axis = 0; axis < 3; ++axis) {
        appendNumber(text, *options.box);
        text += axis < 2 ? ' ' : '\n';
    }
    text += "Pores Throats\n";
    appendNumber(text, static_cast<long long>(*options.pores));
    text += ' ';
    appendNumber(text, static_cast<long long>(*options.throats));
    text += '\n';
}

// Opens the file and writes `rows` rows into it, each drawn by `append`;
// false after a failure.
template <typename Append>
bool writeRows(eqnet::WriteTransaction& files, const std::filesystem::path& path, int rows, Append append,
               eqnet::MersenneTwister& generator)
{
    if (!files.open(path)) {
        return false;
    }
    for (int row = 0; row < rows; ++row) {
        append(files.text(), generator);
        if (!files.written()) {
            return false;
        }
    }
    return true;
}

int writeFiles(const Options& options)
{
    const std::filesystem::path& folder = options.out;
    if (const Refusal refusal = prepareFolder(folder)) {
        return failOutput(*refusal);
    }
    eqnet::MersenneTwister generator;
    generator.seedWithWord(options.seed);
    std::optional<eqnet::WriteTransaction> claimed;
    try {
        claimed.emplace(
            std::vector<std::filesystem::path>{folder / fileNames[0], folder / fileNames[1], folder / fileNames[2]});
    } catch (const eqnet::RunError& refused) {
        return failOutput(refused.what());
    }
    eqnet::WriteTransaction& files = *claimed;
    bool written = files.open(folder / fileNames[0]);
    if (written) {
        appendParameterFile(files.text(), options);
    }
    written = written && writeRows(files, folder / fileNames[1], *options.pores, appendPoreRow, generator)
        && writeRows(files, folder / fileNames[2], *options.throats, appendThroatRow, generator) && files.commit();
    if (!written) {
        return failOutput(files.lastError() + " (folder \"" + folder.string() + "\")");
    }
    std::cout << "wrote " << *options.pores << " pores and " << *options.throats << " throats to \"" << folder.string()
              << "\"\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = parseArguments(argc, argv, error);
    if (!options) {
        std::cerr << error << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << helpText();
        return 0;
    }
    return writeFiles(*options);
}
