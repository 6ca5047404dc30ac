#!/usr/bin/env python3
"""Renders an EqBerea.vtp network to a PNG picture with VTK, off screen.

Usage: render_network.py EqBerea.vtp picture.png [--size W H] [--slab F]

--slab F keeps the front share F of the box depth (y), so that the inside
of a large network can be seen; the picture says so. Pores are spheres of
their own radius, throats are lines; both are coloured by what their cluster
does: blue for the cluster(s) joining the inlet (x = 0, left) to the outlet
(x = lengthX, right), orange for the other clusters, red for isolated pores.
Needs Debian's python3-vtk9 and an X display: on a machine without one, run
it under xvfb-run (Debian's xvfb).
"""

import argparse
import sys

from vtkmodules.vtkCommonCore import vtkIdList, vtkPoints, vtkUnsignedCharArray
from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkPolyData
from vtkmodules.vtkFiltersCore import vtkGlyph3D
from vtkmodules.vtkFiltersModeling import vtkOutlineFilter
from vtkmodules.vtkFiltersSources import vtkSphereSource
from vtkmodules.vtkIOImage import vtkPNGWriter
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader
from vtkmodules.vtkRenderingCore import (vtkActor, vtkPolyDataMapper, vtkRenderer, vtkRenderWindow, vtkTextActor,
                                         vtkWindowToImageFilter)
import vtkmodules.vtkRenderingFreeType  # noqa: F401  (text)
import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the render window)

SPANNING = (46, 104, 178)
DEAD_END = (230, 128, 30)
ISOLATED = (200, 40, 40)
THROAT_SHADE = 0.55  # throats lighter than their pores, so the pores stand out


def lighter(colour, amount):
    return tuple(int(c + (255 - c) * amount) for c in colour)


def main():
    parser = argparse.ArgumentParser(description="Renders an EqBerea.vtp network to a PNG picture.")
    parser.add_argument("vtp")
    parser.add_argument("png")
    parser.add_argument("--size", nargs=2, type=int, default=(1000, 800), metavar=("W", "H"))
    parser.add_argument("--slab", type=float, default=1.0, metavar="F",
                        help="keep the front share F (0 to 1] of the box depth")
    options = parser.parse_args()
    width, height = options.size
    reader = vtkXMLPolyDataReader()
    reader.SetFileName(options.vtp)
    reader.Update()
    network = reader.GetOutput()
    points = network.GetPointData()
    pore_id = points.GetArray("pore_id")
    cluster = points.GetArray("cluster")
    inlet = points.GetArray("inlet")
    outlet = points.GetArray("outlet")
    coordination = points.GetArray("coordination")
    radius = points.GetArray("radius")
    pore_count = sum(1 for k in range(network.GetNumberOfPoints()) if pore_id.GetValue(k) > 0)

    # Which clusters touch which reservoir, from the pores' flags.
    touches_inlet, touches_outlet = set(), set()
    for k in range(pore_count):
        if inlet.GetValue(k):
            touches_inlet.add(cluster.GetValue(k))
        if outlet.GetValue(k):
            touches_outlet.add(cluster.GetValue(k))
    spanning = touches_inlet & touches_outlet

    def colour_of_point(k):
        if cluster.GetValue(k) in spanning:
            return SPANNING
        return ISOLATED if k < pore_count and coordination.GetValue(k) == 0 else DEAD_END

    # The points in the slab: pores by their y, a projection with its line.
    x0, x1, y0, y1, z0, z1 = network.GetBounds()
    y_limit = y0 + options.slab * (y1 - y0)
    kept = {}
    kept_points = vtkPoints()
    for k in range(pore_count):
        if network.GetPoint(k)[1] <= y_limit:
            kept[k] = kept_points.InsertNextPoint(network.GetPoint(k))
    kept_lines = vtkCellArray()
    line_colours = vtkUnsignedCharArray()
    line_colours.SetNumberOfComponents(3)
    lines = network.GetLines()
    lines.InitTraversal()
    ids = vtkIdList()
    while lines.GetNextCell(ids):
        a, b = ids.GetId(0), ids.GetId(1)
        pore_end = a if a < pore_count else b
        if pore_end not in kept:
            continue
        for end in (a, b):
            if end not in kept and end >= pore_count:
                kept[end] = kept_points.InsertNextPoint(network.GetPoint(end))
        if a in kept and b in kept:
            kept_lines.InsertNextCell(2)
            kept_lines.InsertCellPoint(kept[a])
            kept_lines.InsertCellPoint(kept[b])
            line_colours.InsertNextTuple3(*lighter(colour_of_point(pore_end), THROAT_SHADE))

    # Pores: a sphere glyph of the pore's radius at each kept pore point.
    pores = vtkPolyData()
    pores.SetPoints(kept_points)
    pore_colours = vtkUnsignedCharArray()
    pore_colours.SetName("colour")
    pore_colours.SetNumberOfComponents(3)
    pore_radii = radius.NewInstance()
    pore_radii.SetName("radius")
    for k, _ in sorted(kept.items(), key=lambda item: item[1]):
        pore_colours.InsertNextTuple3(*colour_of_point(k))
        pore_radii.InsertNextValue(radius.GetValue(k))
    pores.GetPointData().AddArray(pore_colours)
    pores.GetPointData().AddArray(pore_radii)
    pores.GetPointData().SetActiveScalars("radius")
    sphere = vtkSphereSource()
    sphere.SetRadius(1.0)
    sphere.SetThetaResolution(10)
    sphere.SetPhiResolution(8)
    glyphs = vtkGlyph3D()
    glyphs.SetInputData(pores)
    glyphs.SetSourceConnection(sphere.GetOutputPort())
    glyphs.SetScaleModeToScaleByScalar()
    glyphs.SetScaleFactor(1.0)
    glyphs.SetColorModeToColorByScalar()
    glyphs.SetInputArrayToProcess(0, 0, 0, 0, "radius")
    glyphs.SetInputArrayToProcess(3, 0, 0, 0, "colour")
    glyphs.Update()
    pore_mapper = vtkPolyDataMapper()
    pore_mapper.SetInputConnection(glyphs.GetOutputPort())
    pore_mapper.SetScalarModeToUsePointFieldData()
    pore_mapper.SelectColorArray("colour")
    pore_mapper.SetColorModeToDirectScalars()
    pore_actor = vtkActor()
    pore_actor.SetMapper(pore_mapper)

    # Throats: the kept lines, each in a lighter shade of its pore's colour.
    throats = vtkPolyData()
    throats.SetPoints(kept_points)
    throats.SetLines(kept_lines)
    throats.GetCellData().SetScalars(line_colours)
    throat_mapper = vtkPolyDataMapper()
    throat_mapper.SetInputData(throats)
    throat_mapper.SetColorModeToDirectScalars()
    throat_actor = vtkActor()
    throat_actor.SetMapper(throat_mapper)
    throat_actor.GetProperty().SetLineWidth(1.5)
    throat_actor.GetProperty().LightingOff()

    outline = vtkOutlineFilter()
    outline.SetInputData(throats)
    outline_mapper = vtkPolyDataMapper()
    outline_mapper.SetInputConnection(outline.GetOutputPort())
    outline_actor = vtkActor()
    outline_actor.SetMapper(outline_mapper)
    outline_actor.GetProperty().SetColor(0.3, 0.3, 0.3)

    # The scene below, the legend in a band of its own above it.
    legend_band = 0.14
    renderer = vtkRenderer()
    renderer.SetBackground(1.0, 1.0, 1.0)
    renderer.SetViewport(0.0, 0.0, 1.0, 1.0 - legend_band)
    legend_renderer = vtkRenderer()
    legend_renderer.SetBackground(1.0, 1.0, 1.0)
    legend_renderer.SetViewport(0.0, 1.0 - legend_band, 1.0, 1.0)
    for actor in (throat_actor, pore_actor, outline_actor):
        renderer.AddActor(actor)

    spanning_pores = sum(1 for k in range(pore_count) if cluster.GetValue(k) in spanning)
    isolated = sum(1 for k in range(pore_count) if coordination.GetValue(k) == 0)
    shown = f"the front {options.slab:.0%} of the depth shown; " if options.slab < 1.0 else ""
    legend = [
        (f"{pore_count} pores, {network.GetNumberOfLines()} throats; {shown}inlet at the left, outlet at the right",
         (40, 40, 40)),
        (f"blue: cluster joining inlet to outlet ({spanning_pores} pores)", SPANNING),
        (f"orange: other clusters ({pore_count - spanning_pores - isolated} pores)", DEAD_END),
        (f"red: isolated pores ({isolated})", ISOLATED),
    ]
    for row, (text, colour) in enumerate(legend):
        label = vtkTextActor()
        label.SetInput(text)
        label.GetTextProperty().SetFontSize(18)
        label.GetTextProperty().SetColor(*(c / 255 for c in colour))
        label.SetPosition(16, legend_band * height - 28 - 26 * row)
        legend_renderer.AddActor2D(label)

    # From the front right and above; x (the flow) runs left to right.
    camera = renderer.GetActiveCamera()
    centre = ((x0 + x1) / 2, (y0 + y_limit) / 2, (z0 + z1) / 2)
    camera.SetFocalPoint(*centre)
    camera.SetPosition(centre[0] + 0.9 * (x1 - x0), centre[1] - 2.6 * (x1 - x0), centre[2] + 1.1 * (z1 - z0))
    camera.SetViewUp(0, 0, 1)
    camera.SetViewAngle(30)
    renderer.ResetCamera()
    camera.Zoom(1.3)
    renderer.ResetCameraClippingRange()

    window = vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetMultiSamples(4)
    window.AddRenderer(renderer)
    window.AddRenderer(legend_renderer)
    window.SetSize(width, height)
    window.Render()
    image = vtkWindowToImageFilter()
    image.SetInput(window)
    image.ReadFrontBufferOff()
    image.Update()
    writer = vtkPNGWriter()
    writer.SetCompressionLevel(9)
    writer.SetFileName(options.png)
    writer.SetInputConnection(image.GetOutputPort())
    writer.Write()
    return 0


if __name__ == "__main__":
    sys.exit(main())
