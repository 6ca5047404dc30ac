/*
 * Writes message lines to a stream, standard output by default.
 */
#include "network/Network.h"

#include <iostream>

namespace eqnet {

Network::Network() : console(&std::cout) {}

void Network::say(const std::string& line) const
{
    *console << line << '\n';
    // Without this, buffered lines could appear late.
    console->flush();
}

} // namespace eqnet
