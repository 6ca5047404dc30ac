#!/usr/bin/env python3
"""Reads EqBerea.vtp back with VTK's own XML reader and checks it, and the
JSON report of the same run, against the four network files.

Usage: read_vtp.py EQNET_EXECUTABLE

Runs `eqnet --seed 3 --vtk --report-json r.json` in a temporary folder on a
small input written here, then compares point and line counts, every pore
and throat value, the boundary projections and the cluster ids (worked out
again here by a breadth-first search over the link file) with what the
network files say. Exits 1 with one line per mismatch.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
from collections import Counter, deque

try:
    from vtkmodules.vtkIOXML import vtkXMLPolyDataReader
except ImportError:
    print("read_vtp.py: the python3 VTK module is missing; expected Debian's python3-vtk9 "
          "(scripts/install-deps installs it)", file=sys.stderr)
    sys.exit(1)

PORES = 400
THROATS = 900
BOX = 0.0003
# The network files keep five significant digits.
TOLERANCE = 6e-5

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def close(a, b):
    return math.isclose(a, b, rel_tol=TOLERANCE, abs_tol=1e-300)


def write_input(folder):
    """A dense little sample: pores of 2 to 8 um, throats of 0.5 to 3 um."""
    with open(os.path.join(folder, "default.dat"), "w") as out:
        out.write(f"Network dimensions X Y Z\n{BOX} {BOX} {BOX}\nPores Throats\n{PORES} {THROATS}\n")
    with open(os.path.join(folder, "PoreData.txt"), "w") as out:
        for i in range(PORES):
            coordination = (i * 5) % 8  # 0 to 7, so some pores stay isolated
            radius = 2e-6 + 6e-6 * ((i * 11) % 23) / 22
            volume = 4.0 * radius ** 3
            out.write(f"{coordination} {volume:.6e} {radius:.6e} 0.031 {2 * radius:.6e}\n")
    with open(os.path.join(folder, "throatData.txt"), "w") as out:
        for k in range(THROATS):
            radius = 5e-7 + 2.5e-6 * ((k * 13) % 19) / 18
            length = 2e-5 + 10 * radius
            out.write(f"{radius:.6e} 0.029 {length + 8e-6:.6e} {length:.6e} {3 * radius * radius * length:.6e}\n")


def read_rows(path, skip_header):
    with open(path) as text:
        lines = text.read().splitlines()
    header = lines[0].split() if skip_header else None
    return header, [line.split() for line in (lines[1:] if skip_header else lines)]


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="eqnet-vtk-") as folder:
        write_input(folder)
        run = subprocess.run([sys.argv[1], "--seed", "3", "--vtk", "--report-json", "r.json"], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if run.returncode != 0:
            print(f"read_vtp.py: eqnet exited {run.returncode}: {run.stdout.strip().splitlines()[-1:]}",
                  file=sys.stderr)
            return 1
        compare(folder)
    for failure in failures[:40]:
        print("read_vtp.py: " + failure, file=sys.stderr)
    if failures:
        print(f"read_vtp.py: {len(failures)} mismatches", file=sys.stderr)
        return 1
    print("read_vtp.py: EqBerea.vtp and r.json agree with the network files")
    return 0


def compare(folder):
    header, node1 = read_rows(os.path.join(folder, "EqBerea_node1.dat"), True)
    _, node2 = read_rows(os.path.join(folder, "EqBerea_node2.dat"), False)
    link_header, link1 = read_rows(os.path.join(folder, "EqBerea_link1.dat"), True)
    _, link2 = read_rows(os.path.join(folder, "EqBerea_link2.dat"), False)
    pores = int(header[0])
    length_x, length_y, length_z = (float(v) for v in header[1:4])
    throats = int(link_header[0])
    check(pores == PORES and len(node1) == pores and len(node2) == pores, "pore counts of the network files")
    check(len(link1) == throats and len(link2) == throats, "throat counts of the network files")

    pore = []  # per pore: x, y, z, coordination, inlet, outlet, volume, radius, shape factor
    for row1, row2 in zip(node1, node2):
        coordination = int(row1[4])
        pore.append({
            "xyz": [float(v) for v in row1[1:4]],
            "coordination": coordination,
            "inlet": int(row1[5 + coordination]),
            "outlet": int(row1[6 + coordination]),
            "volume": float(row2[1]),
            "radius": float(row2[2]),
            "shape_factor": float(row2[3]),
        })
    ends = [(int(row[1]), int(row[2])) for row in link1]
    boundary = sum(1 for a, b in ends if a == -1) + sum(1 for a, b in ends if b == 0)

    reader = vtkXMLPolyDataReader()
    errors = []
    reader.AddObserver("ErrorEvent", lambda caller, event: errors.append(event))
    reader.SetFileName(os.path.join(folder, "EqBerea.vtp"))
    reader.Update()
    data = reader.GetOutput()
    check(not errors, "VTK reported errors reading EqBerea.vtp")
    check(data.GetNumberOfPoints() == pores + boundary,
          f"points: {data.GetNumberOfPoints()}, expected {pores} pores + {boundary} boundary projections")
    check(data.GetNumberOfLines() == throats and data.GetNumberOfCells() == throats,
          f"lines: {data.GetNumberOfLines()}, expected {throats}")
    if failures:
        return
    points = data.GetPointData()
    cells = data.GetCellData()
    point_array = {name: points.GetArray(name) for name in
                   ("pore_id", "radius", "volume", "shape_factor", "coordination", "inlet", "outlet", "cluster")}
    cell_array = {name: cells.GetArray(name) for name in
                  ("throat_id", "radius", "shape_factor", "total_length", "length", "volume")}
    for name, array in list(point_array.items()) + list(cell_array.items()):
        check(array is not None, f"array {name} missing")
    if failures:
        return

    for k, p in enumerate(pore):
        check(point_array["pore_id"].GetValue(k) == k + 1, f"point {k}: pore id")
        xyz = data.GetPoint(k)
        check(all(close(a, b) for a, b in zip(xyz, p["xyz"])), f"pore {k + 1}: position {xyz} vs {p['xyz']}")
        for name in ("radius", "volume", "shape_factor"):
            check(close(point_array[name].GetValue(k), p[name]), f"pore {k + 1}: {name}")
        for name in ("coordination", "inlet", "outlet"):
            check(point_array[name].GetValue(k) == p[name], f"pore {k + 1}: {name}")

    lines = data.GetLines()
    lines.InitTraversal()
    from vtkmodules.vtkCommonCore import vtkIdList
    ids = vtkIdList()
    for k in range(throats):
        lines.GetNextCell(ids)
        check(ids.GetNumberOfIds() == 2, f"line {k}: {ids.GetNumberOfIds()} points")
        row1, row2 = link1[k], link2[k]
        check(cell_array["throat_id"].GetValue(k) == int(row1[0]) == k + 1, f"line {k}: throat id")
        for name, value in (("radius", row1[3]), ("shape_factor", row1[4]), ("total_length", row1[5]),
                            ("length", row2[5]), ("volume", row2[6])):
            check(close(cell_array[name].GetValue(k), float(value)), f"throat {k + 1}: {name}")
        a, b = ends[k]
        pore_end = b if a == -1 else a
        for end, point in ((a, ids.GetId(0)), (b, ids.GetId(1))):
            if end > 0:
                check(point == end - 1, f"throat {k + 1}: end {end} is point {point}")
                continue
            # A reservoir end: the projection of the throat's pore on its face.
            check(point >= pores, f"throat {k + 1}: reservoir end on pore point {point}")
            check(point_array["pore_id"].GetValue(point) == end, f"throat {k + 1}: projection pore id")
            x, y, z = data.GetPoint(point)
            face = 0.0 if end == -1 else length_x
            py, pz = pore[pore_end - 1]["xyz"][1:]
            check(close(x, face) if face else x == 0.0, f"throat {k + 1}: projection x {x}, face {face}")
            check(close(y, py) and close(z, pz), f"throat {k + 1}: projection y, z")
            check(point_array["cluster"].GetValue(point) == point_array["cluster"].GetValue(pore_end - 1),
                  f"throat {k + 1}: projection cluster")

    # Clusters again, by breadth-first search over the interior throats.
    neighbours = [[] for _ in range(pores)]
    for a, b in ends:
        if a > 0 and b > 0:
            neighbours[a - 1].append(b - 1)
            neighbours[b - 1].append(a - 1)
    component = [-1] * pores
    count = 0
    for start in range(pores):
        if component[start] >= 0:
            continue
        component[start] = count
        queue = deque([start])
        while queue:
            i = queue.popleft()
            for j in neighbours[i]:
                if component[j] < 0:
                    component[j] = count
                    queue.append(j)
        count += 1
    vtk_cluster = [point_array["cluster"].GetValue(k) for k in range(pores)]
    check(len(set(zip(component, vtk_cluster))) == count == len(set(vtk_cluster)),
          "VTK cluster ids do not partition the pores as the link file does")

    inlet_components = {component[b - 1] for a, b in ends if a == -1}
    outlet_components = {component[a - 1] for a, b in ends if b == 0}
    spanning = inlet_components & outlet_components
    spanning_pores = sum(1 for c in component if c in spanning)
    spanning_throats = sum(1 for a, b in ends if component[(a if a > 0 else b) - 1] in spanning)
    total_volume = sum(p["volume"] for p in pore) + sum(float(row[6]) for row in link2)

    with open(os.path.join(folder, "r.json")) as text:
        report = json.load(text)
    expected = {
        "pores": pores,
        "throats": throats,
        "inlet_pores": sum(p["inlet"] for p in pore),
        "outlet_pores": sum(p["outlet"] for p in pore),
        "isolated_pores": sum(1 for p in pore if p["coordination"] == 0),
        "clusters": count,
    }
    for key, value in expected.items():
        check(report[key] == value, f"r.json {key}: {report[key]}, expected {value}")
    check(report["spanning"]["connected"] == bool(spanning), "r.json spanning.connected")
    check(report["spanning"]["clusters"] == len(spanning), "r.json spanning.clusters")
    check(report["spanning"]["pores"] == spanning_pores, "r.json spanning.pores")
    check(report["spanning"]["throats"] == spanning_throats, "r.json spanning.throats")
    achieved = Counter(p["coordination"] for p in pore)
    table = {row["number"]: row["achieved"] for row in report["coordination"]["table"]}
    check({n: c for n, c in table.items() if c} == dict(achieved), "r.json achieved coordination table")
    check(close(report["coordination"]["mean_achieved"], sum(p["coordination"] for p in pore) / pores),
          "r.json mean_achieved")
    check(math.isclose(report["porosity"]["network"], total_volume / (length_x * length_y * length_z), rel_tol=3e-4),
          "r.json network porosity")
    # A run of this input should show both outcomes of the figures above.
    check(expected["isolated_pores"] > 0 and spanning, "the test input no longer has isolated pores and a spanning cluster")


if __name__ == "__main__":
    sys.exit(main())
