// libFuzzer target: a row-count selector byte, then "PoreData.txt" text,
// through parsePoreStatistics.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTarget.h"
#include "RunContract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    eqnet::robustness::requireHeld(
        eqnet::robustness::checkPoreReader(text, eqnet::robustness::rowsForSelector(data[0])));
    return 0;
}
