/*
 * Writes a small network through writeVtkFile and compares the resulting text, array by array,
 * with literal values. The writers take an AtomicFileSet, and the files are looked for in a
 * RunFolder once commit() has returned true. The first test checks the contents, while the other
 * two check that an error before the commit leaves the folder empty. The last one also puts the
 * network files and a report into the same set, as a run does.
 */
#include <gtest/gtest.h>

#include <functional>

#include <sstream>
#include <string>
#include <vector>

#include "LinkedNetwork.h"
#include "RunFolder.h"
#include "base/RunError.h"
#include "format/NetworkFiles.h"
#include "network/Connectivity.h"
#include "report/RunReport.h"
#include "report/VtkFile.h"
#include "storage/AtomicFileSet.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// The values of the DataArray with the given name, as text tokens.
std::vector<std::string> arrayValues(const std::string& file, const std::string& name, std::size_t from = 0)
{
    // The quotes belong to the search text, so "length" does not stop at "total_length". Point and
    // cell data both hold a "radius"; passing the position of <CellData as `from` reaches the
    // second one.
    const auto tag = file.find("Name=\"" + name + "\"", from);
    if (tag == std::string::npos) {
        ADD_FAILURE() << "no array " << name;
        return {};
    }
    // The first '>' after the name closes the opening tag, whatever attributes stand between them,
    // so the values start one character later.
    const auto start = file.find('>', tag) + 1;
    const auto end = file.find("</DataArray>", start);
    std::istringstream in(file.substr(start, end - start));
    std::vector<std::string> values;
    std::string token;
    while (in >> token) {
        values.push_back(token);
    }
    return values;
}

std::string writeVtkOf(const Network& network, const RunFolder& folder)
{
    AtomicFileSet files;
    // The path is the final one, but the file is read back after commit(); swapping the two would
    // read a folder without it.
    writeVtkFile(files, network, findClusters(network), folder.path() / vtkFileName);
    EXPECT_TRUE(files.commit());
    return folder.read(vtkFileName);
}

using Values = std::vector<std::string>;

TEST(VtkFile, PoresThenProjectionsAndOneLinePerThroat)
{
    RunFolder folder;
    const std::string file = writeVtkOf(testing::twoClustersOneSpanning(), folder);
    EXPECT_NE(file.find("<VTKFile type=\"PolyData\""), std::string::npos);
    // Nine points are six pores plus one projection for each of the three boundary throats; six
    // lines are one per throat.
    EXPECT_NE(file.find("<Piece NumberOfPoints=\"9\" NumberOfVerts=\"0\" NumberOfLines=\"6\""), std::string::npos);

    // Six pores, then the projections of throats 1 (-1, 1), 2 (-1, 4) and 3 (3, 0).
    EXPECT_EQ(arrayValues(file, "pore_id"), (Values{"1", "2", "3", "4", "5", "6", "-1", "-1", "0"}));
    // A projection takes the cluster of the pore it belongs to: pores 1, 4 and 3 give 0, 1, 0.
    EXPECT_EQ(arrayValues(file, "cluster"), (Values{"0", "0", "0", "1", "1", "2", "0", "1", "0"}));
    // Boundary throats count too: pore 1 has throat 1 to the inlet and throat 4 to pore 2, which
    // makes 2. Pore 6 has no throat, and projections have 0.
    EXPECT_EQ(arrayValues(file, "coordination"), (Values{"2", "2", "2", "2", "1", "0", "0", "0", "0"}));
    EXPECT_EQ(arrayValues(file, "inlet"), (Values{"1", "0", "0", "1", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(arrayValues(file, "outlet"), (Values{"0", "0", "1", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(arrayValues(file, "radius"),
              (Values{"1e-05", "2e-05", "3e-05", "4e-05", "5e-05", "6e-05", "0", "0", "0"}));
    // Pore k at (0.25 k, 0.5, 0.1 k); a projection keeps y and z, x on its face.
    const Values points = arrayValues(file, "position");
    // Nine points of three coordinates; the slices below would run past the end of a shorter
    // array.
    ASSERT_EQ(points.size(), 27u);
    // Values 9 to 11 are the fourth point, pore 4: 0.25 * 4 = 1, 0.5 and 0.1 * 4 = 0.4.
    EXPECT_EQ(Values(points.begin() + 9, points.begin() + 12), (Values{"1", "0.5", "0.4"}));
    // The projections start at value 6 * 3 = 18. The long last number is 0.1 * 3 in double
    // arithmetic, so the file must not round it to 0.3.
    EXPECT_EQ(Values(points.begin() + 18, points.begin() + 27),
              (Values{"0", "0.5", "0.1", "0", "0.5", "0.4", "2", "0.5", "0.30000000000000004"}));
    // Lines in link-file order: the inlet end first, the outlet end last.
    EXPECT_EQ(arrayValues(file, "connectivity"), (Values{"6", "0", "7", "3", "2", "8", "0", "1", "1", "2", "3", "4"}));
    // An offset is where a line ends in the connectivity list, so with two points per line the
    // k-th is 2k.
    EXPECT_EQ(arrayValues(file, "offsets"), (Values{"2", "4", "6", "8", "10", "12"}));

    // Cell data after the point data: the throat radius, not the pore radius.
    const auto cells = file.find("<CellData");
    EXPECT_EQ(arrayValues(file, "throat_id", cells), (Values{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(arrayValues(file, "radius", cells), (Values{"1e-06", "2e-06", "3e-06", "4e-06", "5e-06", "6e-06"}));
    EXPECT_EQ(arrayValues(file, "total_length", cells)[3], "4e-04");
    EXPECT_EQ(arrayValues(file, "length", cells)[1], "1e-04");
    EXPECT_EQ(arrayValues(file, "shape_factor", cells)[4], "0.05");
    EXPECT_EQ(arrayValues(file, "volume", cells)[0], "0.0625");
}

TEST(VtkFile, AThroatWithoutAPoreIsAnErrorAndLeavesNoFile)
{
    RunFolder folder;
    Network network = testing::twoClustersOneSpanning();
    // Index 4 is throat 5 in the message. Both ends become reservoirs, which leaves no pore to
    // project onto a face.
    network.throatLinks[4].pore1 = -1;
    network.throatLinks[4].pore2 = 0;
    {
        // The inner scope destroys the uncommitted set before the folder is listed below.
        AtomicFileSet files;
        try {
            writeVtkFile(files, network, findClusters(network), folder.path() / vtkFileName);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "EqBerea.vtp: throat 5 joins -1 and 0; expected two pores, or a pore and a reservoir (-1 inlet, "
                      "0 outlet)");
        }
    }
    EXPECT_TRUE(folder.entries().empty());
}

// The extra files join the network files' set: when the last of them fails,
// neither the four network files nor the VTK file nor a temporary is left.
TEST(VtkFile, ExtraFilesAreReplacedWithTheNetworkFilesOrNotAtAll)
{
    RunFolder folder;
    const Network network = testing::twoClustersOneSpanning();
    // The network files, then the extra files, then the commit, as a run does.
    auto writeSet = [&](const std::function<void(AtomicFileSet&)>& writeExtras) {
        AtomicFileSet files;
        writeNetworkFiles(network, files, folder.path() / defaultNetworkPrefix);
        writeExtras(files);
        // A failed commit is reported by its return value; throwing here sends it down the same
        // path as an error thrown by a writer.
        if (!files.commit()) {
            throw networkWriteError(files.lastError());
        }
    };
    try {
        writeSet([&](AtomicFileSet& files) {
            const Clusters clusters = findClusters(network);
            writeVtkFile(files, network, clusters, folder.path() / vtkFileName);
            // Nothing creates the folder "missing", so this last writer fails after the other
            // files have joined the set.
            writeRunReportJson(files, computeRunReport(network, clusters), folder.path() / "missing" / "r.json");
        });
        ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
        const std::string line = error.what();
        // Position 0 means that the line starts with this text.
        EXPECT_EQ(line.find("cannot write the JSON report \"" + (folder.path() / "missing" / "r.json").string()), 0u)
            << line;
        EXPECT_NE(line.find("No such file or directory"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // The set is local to writeSet, so it was already destroyed when the exception left that
    // lambda.
    EXPECT_TRUE(folder.entries().empty());

    writeSet([&](AtomicFileSet& files) {
        writeVtkFile(files, network, findClusters(network), folder.path() / vtkFileName);
    });
    // The comparison depends on order; the names are listed in ascending order, with '.' before
    // '_'.
    EXPECT_EQ(folder.entries(),
              (std::vector<std::string>{"EqBerea.vtp", "EqBerea_link1.dat", "EqBerea_link2.dat", "EqBerea_node1.dat",
                                        "EqBerea_node2.dat"}));
}

} // namespace
} // namespace eqnet
