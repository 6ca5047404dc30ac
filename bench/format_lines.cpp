// Times the formatting of the four network files alone, without the disk:
// the network of FOLDER is made as a run makes it, then its files are
// formatted on one thread into a sink that only counts the text (hashed
// once, to compare builds).
// Also times the two number formatters on their own, and with --sweep N
// compares writeScientific with the general conversion on N random bit
// patterns.
// Usage: eqnet-bench-format [--seed N] [--repeat N] [--sweep N] [FOLDER]

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "base/RunError.h"
#include "format/FileSink.h"
#include "format/NetworkFiles.h"
#include "format/NumberFormat.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace {

using bench::secondsSince;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps nothing: counts the bytes and folds them into a hash, so the text
// is read and two builds can be compared.
class CountingSink : public eqnet::FileSink {
public:
    bool open(const std::filesystem::path&) override { return true; }
    std::string& text() override { return pending; }
    bool written() override
    {
        take(pending);
        pending.clear();
        return true;
    }
    bool write(std::string_view block) override
    {
        take(block);
        return true;
    }
    bool close() override { return written(); }
    const std::string& lastError() const override { return noError; }

    explicit CountingSink(bool hashText) : hashing(hashText) { }

    std::uint64_t bytes = 0;
    std::uint64_t hash = 1469598103934665603u;

private:
    void take(std::string_view block)
    {
        bytes += block.size();
        if (!hashing) {
            return;
        }
        for (const char c : block) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
        }
    }

    bool hashing;
    std::string pending;
    std::string noError;
};

std::uint64_t nextBits(std::uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

std::string generalConversion(double value)
{
    char buffer[eqnet::maxNumberChars];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 4);
    std::string text(buffer, result.ptr);
    const std::size_t e = text.find('e');
    if (e != std::string::npos && text.size() - (e + 2) < 3) {
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    }
    return text;
}

// Compares writeScientific with the general conversion on `count` random
// bit patterns; returns the number of differences (printing the first few).
long sweep(long count)
{
    std::uint64_t state = 0x2545f4914f6cdd1du;
    long differences = 0;
    char buffer[eqnet::maxNumberChars];
    for (long k = 0; k < count; ++k) {
        const std::uint64_t bits = nextBits(state);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        const std::string fast(buffer, static_cast<std::size_t>(eqnet::writeScientific(buffer, value)));
        if (fast != generalConversion(value)) {
            if (++differences <= 10) {
                std::printf("differs: %a gives %s, expected %s\n", value, fast.c_str(),
                            generalConversion(value).c_str());
            }
        }
    }
    return differences;
}

void timeNumbers(int repeat)
{
    // Values in the ranges network files hold, and small integers.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    std::vector<double> doubles(1 << 20);
    for (double& value : doubles) {
        value = static_cast<double>(nextBits(state) >> 11) * 0x1p-53
            * std::pow(10.0, static_cast<double>(nextBits(state) % 12) - 18.0);
    }
    std::vector<double> doubleTimes;
    std::vector<double> integerTimes;
    std::uint64_t checksum = 0;
    for (int r = 0; r < repeat; ++r) {
        std::string text;
        auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 24; ++pass) {
            text.clear();
            for (const double value : doubles) {
                eqnet::LineWriter line(text, 1);
                line.scientific(value, 15);
                line.end();
            }
            checksum += text.size();
        }
        doubleTimes.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < 30; ++pass) {
            text.clear();
            for (std::int64_t value = 0; value < (1 << 20); ++value) {
                eqnet::LineWriter line(text, 1);
                line.integer(pass == 0 ? -1 : value * pass, 15);
                line.end();
            }
            checksum += text.size();
        }
        integerTimes.push_back(secondsSince(start));
    }
    std::printf("numbers scientific %.3f s per 24M, integer %.3f s per 30M (checksum %llu)\n", median(doubleTimes),
                median(integerTimes), static_cast<unsigned long long>(checksum));
}

// The network of one whole run in `folder` with `seed`, on one thread.
eqnet::Network generatedNetwork(const std::string& folder, std::uint32_t seed)
{
    const eqnet::RunParameters parameters = eqnet::readRunParameters(folder);
    eqnet::NetworkGenerator network;
    network.storeParameters(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                            parameters.numThroatsDesired);
    network.storeSortedStatistics(eqnet::readPoreStatistics(folder, parameters.numPores, 1),
                                  eqnet::readThroatStatistics(folder, parameters.numThroatsDesired, 1), 1);
    eqnet::MersenneTwister generator;
    generator.seedWithWord(seed);
    network.placePores(generator);
    network.connectThroats(eqnet::silentObserver(), 1);
    network.assignThroatProperties();
    network.renumberReservoirEnds();
    network.finishNetwork(1);
    return network.takeNetwork();
}

} // namespace

int main(int argc, char** argv)
{
    std::uint32_t seed = 1;
    int repeat = 3;
    long sweepCount = 0;
    std::string folder = ".";
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--seed" && k + 1 < argc) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++k], nullptr, 10));
        } else if (argument == "--repeat" && k + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++k]));
        } else if (argument == "--sweep" && k + 1 < argc) {
            sweepCount = std::atol(argv[++k]);
        } else {
            folder = argument;
        }
    }
    if (sweepCount > 0) {
        const auto start = std::chrono::steady_clock::now();
        const long differences = sweep(sweepCount);
        std::printf("sweep %ld values, %ld differences, %.1f s\n", sweepCount, differences, secondsSince(start));
        return differences == 0 ? 0 : 1;
    }
    timeNumbers(repeat);
    try {
        const eqnet::Network network = generatedNetwork(folder, seed);

        // Once with the text hashed, then timed with the bytes counted only.
        CountingSink sink(true);
        eqnet::writeNetworkFiles(network, sink, "EqBerea", eqnet::silentObserver(), 1);
        std::vector<double> times;
        for (int r = 0; r < repeat; ++r) {
            CountingSink counter(false);
            const auto start = std::chrono::steady_clock::now();
            eqnet::writeNetworkFiles(network, counter, "EqBerea", eqnet::silentObserver(), 1);
            times.push_back(secondsSince(start));
        }
        std::printf("format %s: %llu bytes, hash %016llx, median of %d %.3f s\n", folder.c_str(),
                    static_cast<unsigned long long>(sink.bytes), static_cast<unsigned long long>(sink.hash), repeat,
                    median(times));
    } catch (const eqnet::RunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
