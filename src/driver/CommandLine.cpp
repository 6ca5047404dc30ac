#include "driver/CommandLine.h"

#include <charconv>
#include <string_view>

namespace eqnet {

namespace {

std::optional<std::uint32_t> parseSeed(std::string_view text)
{
    std::uint32_t value = 0;
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

constexpr const char* usageLine = "usage: eqnet [--seed N] [--report] [--report-json FILE] [--vtk] [--help] [--version]";

std::string usageText()
{
    return std::string(usageLine) + "\n"
           "Builds an equivalent pore network from \"default.dat\", \"PoreData.txt\" and \"throatData.txt\"\n"
           "in the working directory and writes the four EqBerea_*.dat network files there.\n"
           "  --seed N    reproducible run: seed the generator with N (0 to 4294967295)\n"
           "  --report    print a report after the run: counts, porosity, coordination numbers,\n"
           "              clusters and whether the network joins the inlet to the outlet\n"
           "  --report-json FILE\n"
           "              write the report's figures to FILE as JSON (- for standard output)\n"
           "  --vtk       also write the network as EqBerea.vtp (VTK PolyData, for ParaView)\n"
           "  --help      show this text\n"
           "  --version   show the version line\n";
}

std::optional<CommandLineOptions> parseCommandLine(int argc, const char* const* argv, std::string& error)
{
    CommandLineOptions options;
    for (int k = 0; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--version") {
            options.showVersion = true;
        } else if (argument == "--seed" || argument.starts_with("--seed=")) {
            std::string_view value;
            if (argument == "--seed") {
                if (k + 1 >= argc) {
                    error = std::string("eqnet: --seed needs a value from 0 to 4294967295; ") + usageLine;
                    return std::nullopt;
                }
                value = argv[++k];
            } else {
                value = argument.substr(7);
            }
            options.seed = parseSeed(value);
            if (!options.seed) {
                error = "eqnet: --seed takes a whole number from 0 to 4294967295, not \"" + std::string(value) + "\"; " + usageLine;
                return std::nullopt;
            }
        } else if (argument == "--report") {
            options.report = true;
        } else if (argument == "--vtk") {
            options.vtk = true;
        } else if (argument == "--report-json" || argument.starts_with("--report-json=")) {
            std::string_view value;
            if (argument == "--report-json") {
                if (k + 1 >= argc) {
                    error = std::string("eqnet: --report-json needs a file name; ") + usageLine;
                    return std::nullopt;
                }
                value = argv[++k];
            } else {
                value = argument.substr(14);
            }
            if (value.empty()) {
                error = std::string("eqnet: --report-json needs a file name; ") + usageLine;
                return std::nullopt;
            }
            if (value.starts_with("--")) {
                error = "eqnet: --report-json needs a file name, not the option \"" + std::string(value) + "\"; "
                        + usageLine;
                return std::nullopt;
            }
            options.reportJsonPath = std::filesystem::path(value);
        } else {
            error = "eqnet: unknown argument \"" + std::string(argument) + "\"; " + usageLine;
            return std::nullopt;
        }
    }
    return options;
}

} // namespace eqnet
