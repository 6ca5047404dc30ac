/*
 * Turns a pore network into one ASCII VTK PolyData document. writeVtkFile first settles the point
 * numbering with pointsOf, so a throat with unusable ends throws before the target is opened, and
 * then emits header, point data, cell data, positions and lines in that order. The sections append
 * to the single text buffer of the sink, reached through VtkWriter, which turns failed sink calls
 * into FileError and counts values for progress. They share the numbering in VtkPoints, so index k
 * must mean the same point in each point array, in the positions and in the connectivity.
 */
#include "report/VtkFile.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/RunError.h"
#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"

namespace eqnet {

namespace {

// Affects only the line breaks inside an array: values 0 to 7 share a line and value 8 starts the
// next.
constexpr std::size_t valuesPerLine = 8;

// A boundary throat's extra point: the pore it starts from and the face.
struct Projection {
    // One-based, so the pore's index in the network's vectors is poreId - 1.
    int poreId = 0;
    bool inlet = false;
};

// One writer serves one file: open(), then text appended to out() with valueDone() after each
// value, then close() and finished(). It holds the sink by reference, so the sink must outlive it.
class VtkWriter {
public:
    // `values` is how many valueDone() calls the file will have, for the share.
    VtkWriter(FileSink& fileSet, const std::filesystem::path& path, std::size_t values, PhaseObserver& observer)
        : files(fileSet), target(path), phase("writing " + path.filename().string()),
          progress(observer, phase.c_str(), std::max<std::size_t>(values, 1))
    {
    }

    void open()
    {
        if (!files.open(target)) {
            throw FileError("opening " + target.filename().string() + " output file failed (" + files.lastError()
                            + ")");
        }
    }

    // Text still sitting in the sink's buffer may reach the file only here, so a full disk can
    // first show up at this call.
    void close()
    {
        if (!files.close()) {
            fail();
        }
    }

    std::string& out() { return files.text(); }
    void finished() const { progress.finished(); }

    // After each value written: hands large buffers on and reports progress.
    void valueDone()
    {
        // Asked after each value, so the buffer passes its limit by little. Tags appended between
        // values are not checked themselves; they go out with a later value or with close().
        if (!files.written()) {
            fail();
        }
        progress.at(++done);
    }

    // One DataArray of `count` values; `append(k)` writes value k.
    void array(const char* type, const char* name, std::size_t count, const std::function<void(std::size_t)>& append)
    {
        // Type and name are copied in unescaped, so callers must pass text that is valid inside an
        // XML attribute.
        out() += "        <DataArray type=\"";
        out() += type;
        out() += "\" Name=\"";
        out() += name;
        out() += "\" format=\"ascii\">\n";
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
                // The separator goes before a value, not after it, so no line ends in a blank: k =
                // 7 gets a space, k = 8 a newline, k = 0 nothing.
                out() += k % valuesPerLine == 0 ? '\n' : ' ';
            }
            append(k);
            valueDone();
        }
        out() += "\n        </DataArray>\n";
    }

private:
    [[noreturn]] void fail()
    {
        throw FileError("writing " + target.filename().string() + " failed (" + files.lastError() + ")");
    }

    FileSink& files;
    std::filesystem::path target;
    // Must stay declared before progress: members are initialised in declaration order, and
    // progress is constructed from phase.c_str().
    std::string phase;
    PhaseProgress progress;
    std::size_t done = 0;
};

// The points of the file: the pores first (point k is pore k+1), then one
// projection per boundary throat; and the two points of each line.
struct VtkPoints {
    std::size_t poreCount = 0;
    std::vector<Projection> projections;
    // Two entries per throat: the throat at index k has its first end at 2k and its second at 2k +
    // 1.
    std::vector<std::size_t> linePoints;

    std::size_t count() const { return poreCount + projections.size(); }
    bool isPore(std::size_t point) const { return point < poreCount; }
    // Valid only when isPore(point) is false; for a pore the unsigned subtraction would wrap to a
    // huge index.
    const Projection& projection(std::size_t point) const { return projections[point - poreCount]; }
};

// Each line's two point indices, adding a projection point for every
// reservoir end; a throat that joins anything else is a RunError.
VtkPoints pointsOf(const Network& network, const std::filesystem::path& target)
{
    VtkPoints points;
    // A negative count is taken as 0, since the cast would otherwise make it enormous.
    points.poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    points.linePoints.reserve(2 * network.throatCount());
    auto pointOf = [&](const Throat& throat, const ThroatEnd& end, const ThroatEnd& other) {
        const EndKind kind = endKind(network, end.id);
        if (kind == EndKind::pore) {
            return static_cast<std::size_t>(end.id - 1);
        }
        // The far end has to be a pore because the projection borrows its y, z and cluster; a
        // throat between two reservoirs is therefore refused too.
        if ((kind != EndKind::inlet && kind != EndKind::outlet) || endKind(network, other.id) != EndKind::pore) {
            throw RunError(target.filename().string() + ": throat " + std::to_string(throat.id) + " joins "
                           + std::to_string(throat.pore1.id) + " and " + std::to_string(throat.pore2.id)
                           + "; expected two pores, or a pore and a reservoir (-1 inlet, 0 outlet)");
        }
        // The new point's index follows from the count after the push: with 100 pores the first
        // projection makes count() 101 and gets index 100.
        points.projections.push_back({other.id, kind == EndKind::inlet});
        return points.count() - 1;
    };
    for (const Throat& throat : network.allThroats()) {
        // The order of these two calls fixes the direction of the line and, through the push in
        // pointOf, the numbering of the projections.
        points.linePoints.push_back(pointOf(throat, throat.pore1, throat.pore2));
        points.linePoints.push_back(pointOf(throat, throat.pore2, throat.pore1));
    }
    return points;
}

void appendHeader(std::string& out, std::size_t pointCount, std::size_t lineCount)
{
    // These counts tell a reader how many values to expect, so they must agree with the arrays
    // written later. The piece holds lines only, hence the three zeros.
    out += "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
           "  <PolyData>\n"
           "    <Piece NumberOfPoints=\"";
    appendInteger(out, static_cast<std::int64_t>(pointCount), 0);
    out += "\" NumberOfVerts=\"0\" NumberOfLines=\"";
    appendInteger(out, static_cast<std::int64_t>(lineCount), 0);
    out += "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";
}

// Projection points carry the reservoir id (-1 inlet, 0 outlet) as their
// pore id, zero sizes and flags, and the cluster of their pore.
void writePointData(VtkWriter& writer, const Network& network, const Clusters& clusters, const VtkPoints& points,
                    const FlowFields* fields)
{
    // The reference is kept across many valueDone() calls, which relies on the sink emptying its
    // buffer in place rather than handing out another one.
    std::string& out = writer.out();
    const std::vector<Pore>& pores = network.pores;
    const std::size_t pointCount = points.count();
    auto real = [&](std::size_t point, double Pore::*field) {
        // The isPore test must come before the indexing, because point also runs over the
        // projections, which have no entry in pores.
        appendShortest(out, points.isPore(point) ? pores[point].*field : 0.0);
    };
    out += "      <PointData Scalars=\"radius\">\n";
    writer.array("Int32", "pore_id", pointCount, [&](std::size_t k) {
        appendInteger(out, points.isPore(k) ? pores[k].id : (points.projection(k).inlet ? -1 : 0), 0);
    });
    writer.array("Float64", "radius", pointCount, [&](std::size_t k) { real(k, &Pore::radius); });
    writer.array("Float64", "volume", pointCount, [&](std::size_t k) { real(k, &Pore::volume); });
    writer.array("Float64", "shape_factor", pointCount, [&](std::size_t k) { real(k, &Pore::shapeFactor); });
    writer.array("Int32", "coordination", pointCount,
                 [&](std::size_t k) { appendInteger(out, points.isPore(k) ? network.achievedCoordination[k] : 0, 0); });
    writer.array("Int32", "inlet", pointCount,
                 [&](std::size_t k) { appendInteger(out, points.isPore(k) ? pores[k].isInlet : 0, 0); });
    writer.array("Int32", "outlet", pointCount,
                 [&](std::size_t k) { appendInteger(out, points.isPore(k) ? pores[k].isOutlet : 0, 0); });
    writer.array("Int32", "cluster", pointCount, [&](std::size_t k) {
        // A projection on pore 5 reads ofPore[4], the same entry as point 4, so a boundary line
        // has one cluster at both ends.
        const int poreId = points.isPore(k) ? pores[k].id : points.projection(k).poreId;
        appendInteger(out, clusters.ofPore[static_cast<std::size_t>(poreId - 1)], 0);
    });
    if (fields != nullptr) {
        auto potential = [&](const std::vector<double>& ofPore) {
            return [&](std::size_t k) {
                appendShortest(out, points.isPore(k) ? ofPore[k] : (points.projection(k).inlet ? 1.0 : 0.0));
            };
        };
        writer.array("Float64", "pressure", pointCount, potential(fields->pressure));
        writer.array("Float64", "voltage", pointCount, potential(fields->voltage));
    }
    out += "      </PointData>\n";
}

void writeCellData(VtkWriter& writer, const Network& network, const FlowFields* fields)
{
    std::string& out = writer.out();
    const std::size_t lineCount = network.throatCount();
    auto field = [&](auto member) {
        // member is captured by value because it is a parameter of field, gone once field returns;
        // network and out outlive the returned lambda and can be references.
        return [&network, &out, member](std::size_t k) { appendShortest(out, network.throat(k).*member); };
    };
    out += "      <CellData Scalars=\"radius\">\n";
    // The id is derived from the position, k = 0 giving 1, so it matches the order in which
    // pointsOf walked the throats.
    writer.array("Int32", "throat_id", lineCount,
                 [&](std::size_t k) { appendInteger(out, static_cast<std::int64_t>(k) + 1, 0); });
    writer.array("Float64", "radius", lineCount, field(&Throat::radius));
    writer.array("Float64", "shape_factor", lineCount, field(&Throat::shapeFactor));
    writer.array("Float64", "total_length", lineCount, field(&Throat::totalLength));
    writer.array("Float64", "length", lineCount, field(&Throat::length));
    writer.array("Float64", "volume", lineCount, field(&Throat::volume));
    if (fields != nullptr) {
        writer.array("Float64", "flux", lineCount, [&](std::size_t k) { appendShortest(out, fields->flux[k]); });
        writer.array("Float64", "current", lineCount, [&](std::size_t k) { appendShortest(out, fields->current[k]); });
    }
    out += "      </CellData>\n";
}

// Three coordinates a point; a projection point lies on its face (x = 0 or
// x = lengthX) at its pore's y and z.
void writePositions(VtkWriter& writer, const Network& network, const VtkPoints& points)
{
    std::string& out = writer.out();
    // Written by hand instead of through array(), which has no NumberOfComponents attribute and
    // would break lines every eight values rather than after each point.
    out += "      <Points>\n"
           "        <DataArray type=\"Float64\" Name=\"position\" NumberOfComponents=\"3\" format=\"ascii\">\n";
    for (std::size_t k = 0; k < points.count(); ++k) {
        const bool isPore = points.isPore(k);
        // A projection starts from its pore's record, so only x has to be replaced below.
        const Pore& pore = isPore ? network.pores[k] : network.poreById(points.projection(k).poreId);
        double x = pore.x;
        if (!isPore) {
            x = points.projection(k).inlet ? 0.0 : network.lengthX;
        }
        appendShortestValues(out, {x, pore.y, pore.z});
        out += '\n';
        // Called once per coordinate, since the total given to VtkWriter counts three values for
        // each point.
        writer.valueDone();
        writer.valueDone();
        writer.valueDone();
    }
    out += "        </DataArray>\n"
           "      </Points>\n";
}

void writeLines(VtkWriter& writer, const VtkPoints& points)
{
    std::string& out = writer.out();
    const std::vector<std::size_t>& linePoints = points.linePoints;
    out += "      <Lines>\n";
    writer.array("Int64", "connectivity", linePoints.size(),
                 [&](std::size_t k) { appendInteger(out, static_cast<std::int64_t>(linePoints[k]), 0); });
    writer.array("Int64", "offsets", linePoints.size() / 2,
                 [&](std::size_t k) { appendInteger(out, static_cast<std::int64_t>(2 * (k + 1)), 0); });
    out += "      </Lines>\n";
}

} // namespace

void writeVtkFile(FileSink& files, const Network& network, const Clusters& clusters,
                  const std::filesystem::path& target, PhaseObserver& observer, const FlowFields* fields)
{
    // Runs before the writer opens anything, so a RunError about a throat leaves no file begun.
    const VtkPoints points = pointsOf(network, target);
    const std::size_t lineCount = network.throatCount();

    // Eight point arrays (ten with fields) and three coordinates per point;
    // six cell arrays (eight), two connectivity entries and one offset per line.
    const std::size_t fieldArrays = fields != nullptr ? 2 : 0;
    // Adding or dropping an array means changing these factors, or the reported share no longer
    // ends at the full total. For 100 points and 300 lines the total is 1100 + 2700 = 3800, with
    // fields 1300 + 3300 = 4600.
    VtkWriter writer(files, target, (11 + fieldArrays) * points.count() + (9 + fieldArrays) * lineCount, observer);
    writer.open();
    appendHeader(writer.out(), points.count(), lineCount);
    writePointData(writer, network, clusters, points, fields);
    writeCellData(writer, network, fields);
    writePositions(writer, network, points);
    writeLines(writer, points);
    writer.out() += "    </Piece>\n"
                    "  </PolyData>\n"
                    "</VTKFile>\n";
    // Must precede finished(), so that a failure in the last write throws before the phase is
    // reported as complete.
    writer.close();
    writer.finished();
}

} // namespace eqnet
