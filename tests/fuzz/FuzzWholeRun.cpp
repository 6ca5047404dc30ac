// libFuzzer target: the three input files, separated by NUL bytes, through a
// whole run in a temporary folder (on /dev/shm when there is one, for speed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "FuzzTarget.h"
#include "RunContract.h"

namespace {

std::filesystem::path runFolder;

void removeRunFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(runFolder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    eqnet::robustness::detachStandardInput();
    std::error_code error;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base
        = std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (base / "eqnet-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        eqnet::robustness::requireHeld("cannot create a run folder under " + base.string());
    }
    runFolder = pattern;
    std::atexit(removeRunFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    eqnet::robustness::requireHeld(
        eqnet::robustness::checkWholeRun(eqnet::robustness::splitRunInput(bytes), runFolder));
    return 0;
}
