/*
 * Reads numbers from environment variables; text that is no number gives 0.
 */
#pragma once
#include <cstdlib>
namespace eqnet {
inline double knob(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    return text ? std::atof(text) : fallback;
}
}
