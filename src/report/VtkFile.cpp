#include "report/VtkFile.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/RunError.h"
#include "format/NumberFormat.h"
#include "format/ShortestNumber.h"

namespace eqnet {

namespace {

constexpr std::size_t valuesPerLine = 8;

// A boundary throat's extra point: the pore it starts from and the face.
struct Projection {
    int poreId = 0;
    bool inlet = false;
};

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
        if (!files.written()) {
            fail();
        }
        progress.at(++done);
    }

    // One DataArray of `count` values; `append(k)` writes value k.
    void array(const char* type, const char* name, std::size_t count, const std::function<void(std::size_t)>& append)
    {
        out() += "        <DataArray type=\"";
        out() += type;
        out() += "\" Name=\"";
        out() += name;
        out() += "\" format=\"ascii\">\n";
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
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
    std::string phase;
    PhaseProgress progress;
    std::size_t done = 0;
};

} // namespace

void writeVtkFile(FileSink& files, const Network& network, const Clusters& clusters,
                  const std::filesystem::path& target, PhaseObserver& observer)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::vector<Pore>& pores = network.pores;
    const std::vector<Throat>& throats = network.throats;

    // Each line's two point indices, and the projection points after the pores.
    std::vector<Projection> projections;
    std::vector<std::size_t> linePoints;
    linePoints.reserve(2 * throats.size());
    auto pointOf = [&](const Throat& throat, const ThroatEnd& end, const ThroatEnd& other) {
        const EndKind kind = endKind(network, end.id);
        if (kind == EndKind::pore) {
            return static_cast<std::size_t>(end.id - 1);
        }
        if ((kind != EndKind::inlet && kind != EndKind::outlet) || endKind(network, other.id) != EndKind::pore) {
            throw RunError(target.filename().string() + ": throat " + std::to_string(throat.id) + " joins "
                           + std::to_string(throat.pore1.id) + " and " + std::to_string(throat.pore2.id)
                           + "; expected two pores, or a pore and a reservoir (-1 inlet, 0 outlet)");
        }
        projections.push_back({other.id, kind == EndKind::inlet});
        return poreCount + projections.size() - 1;
    };
    for (const Throat& throat : throats) {
        linePoints.push_back(pointOf(throat, throat.pore1, throat.pore2));
        linePoints.push_back(pointOf(throat, throat.pore2, throat.pore1));
    }
    const std::size_t pointCount = poreCount + projections.size();
    auto poreAt = [&](std::size_t point) -> const Pore& {
        return point < poreCount ? pores[point] : network.poreById(projections[point - poreCount].poreId);
    };

    // Eight point arrays and three coordinates per point; six cell arrays,
    // two connectivity entries and one offset per line.
    VtkWriter writer(files, target, 11 * pointCount + 9 * throats.size(), observer);
    writer.open();
    std::string& out = writer.out();
    out += "<?xml version=\"1.0\"?>\n"
           "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n"
           "  <PolyData>\n"
           "    <Piece NumberOfPoints=\"";
    appendInteger(out, static_cast<std::int64_t>(pointCount), 0);
    out += "\" NumberOfVerts=\"0\" NumberOfLines=\"";
    appendInteger(out, static_cast<std::int64_t>(throats.size()), 0);
    out += "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";

    // Projection points carry the reservoir id (-1 inlet, 0 outlet) as their
    // pore id, zero sizes and flags, and the cluster of their pore.
    auto isPore = [&](std::size_t point) { return point < poreCount; };
    auto projection = [&](std::size_t point) -> const Projection& { return projections[point - poreCount]; };
    auto real = [&](std::size_t point, double Pore::*field) {
        appendShortest(out, isPore(point) ? pores[point].*field : 0.0);
    };
    out += "      <PointData Scalars=\"radius\">\n";
    writer.array("Int32", "pore_id", pointCount, [&](std::size_t k) {
        appendInteger(out, isPore(k) ? pores[k].id : (projection(k).inlet ? -1 : 0), 0);
    });
    writer.array("Float64", "radius", pointCount, [&](std::size_t k) { real(k, &Pore::radius); });
    writer.array("Float64", "volume", pointCount, [&](std::size_t k) { real(k, &Pore::volume); });
    writer.array("Float64", "shape_factor", pointCount, [&](std::size_t k) { real(k, &Pore::shapeFactor); });
    writer.array("Int32", "coordination", pointCount, [&](std::size_t k) {
        appendInteger(out, isPore(k) ? network.achievedCoordination[k] : 0, 0);
    });
    writer.array("Int32", "inlet", pointCount,
                 [&](std::size_t k) { appendInteger(out, isPore(k) ? pores[k].isInlet : 0, 0); });
    writer.array("Int32", "outlet", pointCount,
                 [&](std::size_t k) { appendInteger(out, isPore(k) ? pores[k].isOutlet : 0, 0); });
    writer.array("Int32", "cluster", pointCount, [&](std::size_t k) {
        const int poreId = isPore(k) ? pores[k].id : projection(k).poreId;
        appendInteger(out, clusters.ofPore[static_cast<std::size_t>(poreId - 1)], 0);
    });
    out += "      </PointData>\n";

    out += "      <CellData Scalars=\"radius\">\n";
    const std::size_t lineCount = throats.size();
    writer.array("Int32", "throat_id", lineCount, [&](std::size_t k) { appendInteger(out, throats[k].id, 0); });
    writer.array("Float64", "radius", lineCount, [&](std::size_t k) { appendShortest(out, throats[k].radius); });
    writer.array("Float64", "shape_factor", lineCount,
                 [&](std::size_t k) { appendShortest(out, throats[k].shapeFactor); });
    writer.array("Float64", "total_length", lineCount,
                 [&](std::size_t k) { appendShortest(out, throats[k].totalLength); });
    writer.array("Float64", "length", lineCount, [&](std::size_t k) { appendShortest(out, throats[k].length); });
    writer.array("Float64", "volume", lineCount, [&](std::size_t k) { appendShortest(out, throats[k].volume); });
    out += "      </CellData>\n";

    out += "      <Points>\n"
           "        <DataArray type=\"Float64\" Name=\"position\" NumberOfComponents=\"3\" format=\"ascii\">\n";
    for (std::size_t k = 0; k < pointCount; ++k) {
        const Pore& pore = poreAt(k);
        double x = pore.x;
        if (!isPore(k)) {
            x = projection(k).inlet ? 0.0 : network.lengthX;
        }
        appendShortest(out, x);
        out += ' ';
        appendShortest(out, pore.y);
        out += ' ';
        appendShortest(out, pore.z);
        out += '\n';
        writer.valueDone();
        writer.valueDone();
        writer.valueDone();
    }
    out += "        </DataArray>\n"
           "      </Points>\n";

    out += "      <Lines>\n";
    writer.array("Int64", "connectivity", linePoints.size(),
                 [&](std::size_t k) { appendInteger(out, static_cast<std::int64_t>(linePoints[k]), 0); });
    writer.array("Int64", "offsets", lineCount,
                 [&](std::size_t k) { appendInteger(out, static_cast<std::int64_t>(2 * (k + 1)), 0); });
    out += "      </Lines>\n"
           "    </Piece>\n"
           "  </PolyData>\n"
           "</VTKFile>\n";
    writer.close();
    writer.finished();
}

} // namespace eqnet
