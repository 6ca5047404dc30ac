// Times the steps of `eqnet flow` before its solves on a network's four
// files: the reading, the flowing cluster and the problem (cluster and
// conductances), and the floor the reading could reach: the files' bytes
// read in pieces on the threads, and the same with every number scanned.
// Usage: eqnet-bench-network-read [--threads N] [--lists] [--repeat R] PREFIX
// Prints per repeat: "copy <s> scan <s> read <s> cluster <s> problem <s>
// peak <MiB> MiB threads <n>".

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "flow/Flow.h"
#include "flow/FlowingCluster.h"
#include "format/NetworkReader.h"
#include "input/NumberScan.h"

namespace {

using bench::secondsSince;

using bench::peakResidentKiB;

constexpr std::size_t pieceBytes = std::size_t{1} << 20;

// Reads the four files in pieces on `threads` threads; with `scan`, reads
// every field of them as a number too. Returns a sum, so nothing is left out.
double readFloor(const std::string& prefix, int threads, bool scan)
{
    struct Piece {
        int descriptor;
        off_t at;
        std::size_t bytes;
    };
    std::vector<Piece> pieces;
    std::vector<int> descriptors;
    for (const auto& path : eqnet::networkFilePaths(prefix)) {
        const int descriptor = ::open(path.c_str(), O_RDONLY);
        descriptors.push_back(descriptor);
        const off_t size = ::lseek(descriptor, 0, SEEK_END);
        for (off_t at = 0; at < size; at += static_cast<off_t>(pieceBytes)) {
            pieces.push_back({descriptor, at, static_cast<std::size_t>(std::min<off_t>(pieceBytes, size - at))});
        }
    }
    std::vector<std::string> buffers(static_cast<std::size_t>(threads));
    std::vector<double> sums(pieces.size(), 0.0);
    eqnet::parallelFor(pieces.size(), 1, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            std::string& buffer = buffers[worker];
            buffer.assign(pieces[k].bytes + 64, '\n');
            const ssize_t got = ::pread(pieces[k].descriptor, buffer.data(), pieces[k].bytes, pieces[k].at);
            double sum = static_cast<double>(got);
            const char* p = buffer.data();
            const char* const last = p + pieces[k].bytes;
            while (scan && p < last) {
                while (p < last && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
                    ++p;
                }
                double value = 0.0;
                if (p < last && eqnet::scanShortReal(p, last + 64, value)) {
                    sum += value;
                } else {
                    while (p < last && *p != ' ' && *p != '\n') {
                        ++p;
                    }
                }
            }
            sums[k] = sum;
        }
    });
    for (const int descriptor : descriptors) {
        ::close(descriptor);
    }
    double total = 0.0;
    for (const double sum : sums) {
        total += sum;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 1;
    int repeat = 1;
    bool lists = false;
    std::string prefix = "EqBerea";
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--threads" && k + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++k]));
        } else if (argument == "--repeat" && k + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++k]));
        } else if (argument == "--lists") {
            lists = true;
        } else {
            prefix = argument;
        }
    }
    try {
        for (int r = 0; r < repeat; ++r) {
            auto start = std::chrono::steady_clock::now();
            const double copied = readFloor(prefix, threads, false);
            const double copy = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const double scanned = readFloor(prefix, threads, true);
            const double scan = secondsSince(start);
            start = std::chrono::steady_clock::now();
            eqnet::NetworkReadOptions options;
            options.threads = static_cast<unsigned>(threads);
            options.poreLists = lists;
            eqnet::Network network = eqnet::readNetworkFiles(prefix, eqnet::silentObserver(), options);
            const double read = secondsSince(start);
            start = std::chrono::steady_clock::now();
            const eqnet::FlowingCluster flowing = eqnet::findFlowingCluster(network, threads);
            const double cluster = secondsSince(start);
            eqnet::FlowOptions flow;
            flow.threads = static_cast<unsigned>(threads);
            start = std::chrono::steady_clock::now();
            const eqnet::FlowProblem problem = eqnet::flowProblemOf(std::move(network), flow);
            const double made = secondsSince(start);
            std::printf("copy %.3f scan %.3f read %.3f cluster %.3f problem %.3f peak %.1f MiB threads %d"
                        " (unknowns %d %d, sums %g %g)\n",
                        copy, scan, read, cluster, made, static_cast<double>(peakResidentKiB()) / 1024.0, threads,
                        flowing.unknowns, problem.flowing.unknowns, copied, scanned);
        }
    } catch (const eqnet::RunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
