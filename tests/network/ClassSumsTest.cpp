#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "network/ClassSums.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// The draw by the plain loops: a class's total summed over every partner in
// order, and the partner of the class whose running sum (of positive
// weights) first passes the target, else the last of them.
double plainTotal(const std::vector<DrawPartner>& partners, int sizeClass)
{
    double inClass[SizeClasses::poreClassCount] = {};
    for (const DrawPartner& partner : partners) {
        inClass[partner.sizeClass] += partner.weight;
    }
    return inClass[sizeClass];
}

std::optional<std::size_t> plainFind(const std::vector<DrawPartner>& partners, int sizeClass, double target)
{
    double sum = 0.0;
    std::optional<std::size_t> last;
    for (std::size_t k = 0; k < partners.size(); ++k) {
        if (partners[k].sizeClass == sizeClass && partners[k].weight > 0.0) {
            sum += partners[k].weight;
            last = k;
            if (target < sum) {
                return k;
            }
        }
    }
    return last;
}

TEST(ClassSums, DrawsWhatThePlainSumsDrawAsPartnersAreTakenOut)
{
    // Weights of many magnitudes (sums that round), zeros, classes left
    // without partners; partners taken out as the draw does (the last moved
    // into the taken one's place), targets anywhere in and at the top of
    // each class's range.
    MersenneTwister generator;
    generator.seedWithWord(7);
    for (int list = 0; list < 200; ++list) {
        std::vector<DrawPartner> partners;
        const std::size_t count = 1 + generator.nextWord() % 300;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t kind = generator.nextWord() % 8;
            const double weight = kind == 0 ? 0.0 : generator.nextUnit(1.0) * (kind < 4 ? 1e-12 : kind);
            partners.push_back({k, weight, static_cast<int>(generator.nextWord() % (list % 3 == 0 ? 2 : 4)), 0});
        }
        ClassSums sums;
        sums.redoFrom(0);
        while (!partners.empty()) {
            sums.update(partners);
            for (int b = 0; b < SizeClasses::poreClassCount; ++b) {
                const double total = plainTotal(partners, b);
                ASSERT_EQ(sums.total(b), total) << "list " << list << " class " << b;
                for (const double target : {0.0, generator.nextUnit(total), total, std::nextafter(total, 0.0)}) {
                    ASSERT_EQ(sums.find(b, target, partners), plainFind(partners, b, target))
                        << "list " << list << " class " << b << " target " << target;
                }
            }
            const std::size_t taken = generator.nextWord() % partners.size();
            partners[taken] = partners.back();
            partners.pop_back();
            sums.redoFrom(taken);
        }
    }
}

} // namespace
} // namespace eqnet
