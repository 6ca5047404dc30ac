#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "driver/CommandLine.h"
#include "driver/RunSequence.h"
#include "driver/Version.h"

int main(int argc, char** argv)
{
    std::string error;
    const auto options = eqnet::parseCommandLine(argc - 1, argv + 1, error);
    if (!options) {
        std::cerr << error << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::usageText();
        return 0;
    }
    if (options->showVersion) {
        std::cout << eqnet::versionLine << '\n';
        return 0;
    }
    std::error_code folderError;
    if (!std::filesystem::is_directory(options->folder, folderError)) {
        std::cerr << "eqnet: --dir \"" << options->folder.string() << "\": no such folder; expected an existing folder\n";
        return 1;
    }
    return eqnet::runEquivalentNetwork(*options, std::cout);
}
