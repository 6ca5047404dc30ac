// libFuzzer target: "default.dat" text through parseRunParameters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzTarget.h"
#include "RunContract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The view takes its length from size, so NUL bytes stay in the text and no terminator is
    // needed.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    eqnet::robustness::requireHeld(eqnet::robustness::checkParameterReader(text));
    return 0;
}
