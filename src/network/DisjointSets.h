/*
 * Keeps groups of indices as trees in which a root is its own parent: find climbs to the root, and
 * unite hangs one root under another.
 */
#pragma once

#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace eqnet {

// Disjoint sets of indices 0..count-1 with union by size and path halving.
class DisjointSets {
public:
    explicit DisjointSets(std::size_t count) : parent(count), size(count, 1)
    {
        std::iota(parent.begin(), parent.end(), std::size_t{0});
    }

    std::size_t find(std::size_t k)
    {
        while (parent[k] != k) {
            parent[k] = parent[parent[k]];
            k = parent[k];
        }
        return k;
    }

    void unite(std::size_t a, std::size_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b) {
            return;
        }
        if (size[a] < size[b]) {
            std::swap(a, b);
        }
        parent[b] = a;
        // Sizes are kept up to date for roots only; b is no longer a root, so its entry is not
        // read again.
        size[a] += size[b];
    }

private:
    std::vector<std::size_t> parent;
    std::vector<std::size_t> size;
};

} // namespace eqnet
