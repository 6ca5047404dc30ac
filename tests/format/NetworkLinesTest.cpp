/*
 * Compares lines of the four network files with literal text, character by character, so a changed
 * width, digit count or field order fails. The append functions add to a string that the test
 * owns, which lets a header and a record build up in one string. The tests cover a full pore and
 * throat, a pore with empty lists, and a throat that ends at a reservoir.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/NetworkFiles.h"

namespace eqnet {
namespace {

// Every field of the four line layouts: pore 7 and throat 31 of a 125-pore
// network in a 2.5 × 2.5 × 1.2 mm box.
TEST(NetworkLines, OnePoreAndOneThroatFieldByField)
{
    std::string node1Header;
    appendNode1Header(node1Header, 125, 0.0025, 0.0025, 0.0012);
    EXPECT_EQ(node1Header, "                 125    2.5000e-003    2.5000e-003    1.2000e-003\n");

    Pore pore;
    pore.id = 7;
    pore.x = 0.0012345678;
    pore.y = 0.0004;
    pore.z = 0.0022;
    // The ids are passed beside the pore, not inside it. In the expected text the first value
    // after the coordination number takes width 20 and the later ones 15; here that first value is
    // the -1.
    const std::vector<int> neighbourIds = {-1, 12, 40};
    const std::vector<int> throatIds = {5, 31, 77};
    pore.isInlet = 1;
    pore.isOutlet = 0;
    pore.volume = 3.1e-14;
    pore.radius = 1.85e-5;
    pore.shapeFactor = 0.0331;
    pore.clayVolume = 1.0333e-14;
    std::string node1;
    appendNode1Line(node1, pore, 3, neighbourIds, throatIds);
    EXPECT_EQ(node1,
              "                   7         1.2346e-003         4.0000e-004         2.2000e-003"
              "                   3                  -1             12             40"
              "              1              0              5             31             77\n");
    std::string node2;
    appendNode2Line(node2, pore);
    EXPECT_EQ(node2, "7         3.1000e-014         1.8500e-005         3.3100e-002         1.0333e-014\n");

    Throat throat;
    throat.id = 31;
    // An end is a pore id and a length. link1 writes the ids alone; link2 repeats them and adds
    // the two lengths, so 2.1e-5 appears as 2.1000e-005 in link2.
    throat.pore1 = {7, 2.1e-5};
    throat.pore2 = {12, 3.3e-5};
    throat.radius = 9.87e-6;
    throat.shapeFactor = 0.0295;
    throat.totalLength = 1.2e-4;
    throat.length = 6.6e-5;
    throat.volume = 2.02e-14;
    throat.clayVolume = 6.7333e-15;
    std::string link1;
    appendLink1Header(link1, 412);
    appendLink1Line(link1, throat);
    EXPECT_EQ(link1, "412\n31              7             12    9.8700e-006    2.9500e-002    1.2000e-004\n");
    std::string link2;
    appendLink2Line(link2, throat);
    EXPECT_EQ(link2,
              "31              7             12    2.1000e-005    3.3000e-005    6.6000e-005    2.0200e-014    "
              "6.7333e-015\n");
}

TEST(NetworkLines, PoreWithoutNeighboursOrThroats)
{
    Pore pore;
    pore.id = 12345;
    std::string line;
    appendNode1Line(line, pore, 0, {}, {});
    // isInlet takes width 20 right after the coordination column; the line
    // ends after isOutlet.
    EXPECT_EQ(line,
              std::string(15, ' ') + "12345" + std::string(9, ' ') + "0.0000e+000" + std::string(9, ' ') + "0.0000e+000"
                  + std::string(9, ' ') + "0.0000e+000" + std::string(19, ' ') + "0" + std::string(19, ' ') + "0"
                  + std::string(14, ' ') + "0\n");
}

TEST(NetworkLines, ReservoirEndsInLinkLines)
{
    Throat inlet;
    inlet.id = 1;
    inlet.pore1 = {-1, 3.61e-5};
    inlet.pore2 = {123456, 1e-5};
    std::string line;
    appendLink1Line(line, inlet);
    // The first 31 characters are the unpadded id and two columns of 15: 1 + 15 + 15. The fields
    // left unset come after them and do not matter here.
    EXPECT_EQ(line.substr(0, 31), "1" + std::string(13, ' ') + "-1" + std::string(9, ' ') + "123456");
}

} // namespace
} // namespace eqnet
