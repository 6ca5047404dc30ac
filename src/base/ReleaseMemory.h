#pragma once

namespace eqnet {

// Empties a container and gives its memory back. (Assigning {} to a vector
// only clears it: the initializer-list assignment keeps the capacity.)
template <typename Container>
void releaseMemory(Container& container)
{
    Container().swap(container);
}

} // namespace eqnet
