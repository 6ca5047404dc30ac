/*
 * Checks that storeSortedStatistics puts throat rows in one fixed order, whatever the number of
 * threads. One helper makes difficult input, another works out the expected order with
 * std::stable_sort, and the test compares the two for several sizes and thread counts. The shape
 * factor carries each row's input index throughout, so it shows both where a row came from and
 * whether equal radii kept their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"

namespace eqnet {
namespace {

// Throat rows whose radii repeat a lot and hold every kind of double that
// orders specially (NaN of both signs, both zeros, infinities, subnormals,
// negatives); the shape factor numbers the rows in file order.
std::vector<ThroatDataRow> awkwardRows(std::size_t count, bool narrow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double special[] = {nan,
                              -nan,
                              0.0,
                              -0.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              5e-324,
                              -5e-324,
                              1e-300,
                              -2.5e-6,
                              3e-6};
    MersenneTwister generator;
    generator.seedWithWord(3u);
    std::vector<ThroatDataRow> rows(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double draw = generator.nextUnit(1.0);
        double radius = 1e-6 + 1e-5 * draw;
        if (narrow) {
            // Steps of 1e-20 are about 47 times the spacing of doubles near 1e-6, so the values
            // stay distinct.
            radius = 1e-6 + 1e-20 * std::floor(draw * 50.0); // a few values, close together
        } else if (k % 17 == 0) {
            // Each 17th row takes the next special value, so a full cycle needs 171 rows: row 0 is
            // NaN, row 17 is -NaN, and row 187 is NaN again.
            radius = special[k / 17 % 11];
        } else if (k % 5 == 0) {
            radius = 1e-6 * std::floor(draw * 8.0); // many equal radii
        }
        rows[k].radius = radius;
        rows[k].shapeFactor = static_cast<double>(k);
    }
    return rows;
}

// The order the rows must end in: a stable sort by keyLess.
std::vector<double> fileRowsInOrder(std::vector<ThroatDataRow> rows)
{
    // Plain < would break the ordering std::stable_sort requires, as NaN compares false with every
    // number.
    std::stable_sort(rows.begin(), rows.end(), [](const ThroatDataRow& a, const ThroatDataRow& b) {
        return detail::keyLess(a.radius, b.radius);
    });
    std::vector<double> order;
    for (const ThroatDataRow& row : rows) {
        order.push_back(row.shapeFactor);
    }
    return order;
}

TEST(ReadStatistics, ThroatRowsEndInTheStableOrderOfKeyLessForAnyThreadCount)
{
    // Includes no rows, one row, and fewer rows than threads.
    for (const std::size_t count : {0u, 1u, 2u, 5u, 40u, 5000u, 300000u}) {
        for (const bool narrow : {false, true}) {
            const std::vector<ThroatDataRow> rows = awkwardRows(count, narrow);
            const std::vector<double> expected = fileRowsInOrder(rows);
            for (const int threads : {1, 3, 16}) {
                NetworkGenerator network;
                network.storeSortedStatistics({}, rows, threads);
                ASSERT_EQ(network.throatData.size(), count);
                std::vector<double> order;
                for (std::size_t k = 0; k < count; ++k) {
                    const ThroatDataRow& row = network.throatData[k];
                    const ThroatDataRow& from = rows[static_cast<std::size_t>(row.shapeFactor)];
                    // Bytes are compared because NaN is unequal to itself and 0.0 equals -0.0.
                    ASSERT_EQ(std::memcmp(&row, &from, sizeof row), 0) << "row " << k << " moved whole";
                    order.push_back(row.shapeFactor);
                }
                ASSERT_EQ(order, expected) << count << " rows, " << threads << " threads";
            }
        }
    }
}

} // namespace
} // namespace eqnet
