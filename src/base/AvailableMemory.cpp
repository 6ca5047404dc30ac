/*
 * Scans the entries of /proc/meminfo for MemAvailable and converts its kibibytes to bytes, so 2048
 * kB gives 2097152.
 */
#include "base/AvailableMemory.h"

#include <fstream>
#include <string>

namespace eqnet {

std::uint64_t availableMemory()
{
    std::ifstream info("/proc/meminfo");
    std::string name;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (info >> name >> kibibytes >> unit) {
        if (name == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    return 0;
}

} // namespace eqnet
