/*
 * Draws a drainage curve as an SVG picture with two panels side by side, both with Sw along x.
 * Capillary pressure goes on the left on a log scale, and the two relative permeabilities on the
 * right on a linear one. Each quantity is first turned into a share from 0 to 1 of the panel
 * height, and `Panel` turns that share into picture coordinates. Frames, tick labels and curves
 * are appended to one string in drawing order, so later parts lie over earlier ones.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "report/DrainageReport.h"

namespace eqnet {

namespace {

constexpr double panelWidth = 300.0;
constexpr double panelHeight = 240.0;
constexpr double marginLeft = 70.0;
constexpr double marginTop = 40.0;
constexpr double panelGap = 90.0;

// For coordinates: one decimal is enough for the picture and keeps the text short. Tick values go
// through `label` instead, which drops trailing zeros.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string label(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A panel: Sw from 0 to 1 along x, `toY` maps a value to 0..1 upwards.
struct Panel {
    double left;
    double x(double sw) const { return left + sw * panelWidth; }
    // SVG's y grows downwards, hence 1 - share: a share of 1 lies at 40, 0.5 at 160 and 0 at 280.
    double y(double share) const { return marginTop + (1.0 - share) * panelHeight; }
};

// `text` enters the markup as it stands, so it must not contain < or &; the callers here pass
// fixed words and numbers.
void appendText(std::string& out, double x, double y, const std::string& text, const char* anchor = "middle")
{
    out += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchor + "\">" + text + "</text>\n";
}

void appendFrame(std::string& out, const Panel& panel, const std::string& title, const std::string& yLabel)
{
    out += "<rect x=\"" + number(panel.left) + "\" y=\"" + number(marginTop) + "\" width=\"" + number(panelWidth)
        + "\" height=\"" + number(panelHeight) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    for (int k = 0; k <= 5; ++k) {
        const double sw = k / 5.0;
        appendText(out, panel.x(sw), marginTop + panelHeight + 16.0, label(sw));
    }
    appendText(out, panel.left + panelWidth / 2.0, marginTop + panelHeight + 34.0, "Sw");
    appendText(out, panel.left + panelWidth / 2.0, marginTop - 14.0, title);
    // The origin is moved first and the text then turned about it, so the label reads upwards,
    // centred on the panel's height. In the reverse order the offset would be turned too.
    out += "<text transform=\"translate(" + number(panel.left - 52.0) + "," + number(marginTop + panelHeight / 2.0)
        + ") rotate(-90)\" text-anchor=\"middle\">" + yLabel + "</text>\n";
}

void appendCurve(std::string& out, const Panel& panel, const DrainageResult& result,
                 const std::function<double(const DrainagePoint&)>& share, const char* colour)
{
    out += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"";
    for (const DrainagePoint& point : result.points) {
        const double value = share(point);
        // Tested before clamping, because `std::clamp` lets NaN through and would put it among the
        // coordinates. The line joins the neighbours of a skipped point directly.
        if (std::isfinite(value)) {
            out += number(panel.x(point.waterSaturation)) + "," + number(panel.y(std::clamp(value, 0.0, 1.0))) + " ";
        }
    }
    out += "\"/>\n";
}

} // namespace

std::string formatDrainageSvg(const DrainageResult& result)
{
    const Panel pressure{marginLeft};
    // Starts at 70 + 300 + 90 = 460, which makes the picture 460 + 300 + 30 = 790 wide.
    const Panel permeability{marginLeft + panelWidth + panelGap};
    const double width = permeability.left + panelWidth + 30.0;
    const double height = marginTop + panelHeight + 50.0;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\""
        + number(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Pc on a log scale over the decades the curve spans.
    double low = INFINITY;
    // Stays 0 if no pressure is positive; together with an infinite `low` this selects the decades
    // 0 to 1 below.
    double high = 0.0;
    for (const DrainagePoint& point : result.points) {
        if (point.capillaryPressure > 0.0) {
            low = std::min(low, point.capillaryPressure);
            high = std::max(high, point.capillaryPressure);
        }
    }
    const double lowDecade = std::isfinite(low) ? std::floor(std::log10(low)) : 0.0;
    // At least one decade above `lowDecade`, since the difference is a divisor below. Pressures
    // from 2500 to 80000 span decades 3 to 5; if all are 1000, both logs give 3 and the axis runs
    // from 3 to 4.
    const double highDecade = std::max(lowDecade + 1.0, high > 0.0 ? std::ceil(std::log10(high)) : 1.0);
    appendFrame(out, pressure, "Capillary pressure", "Pc (Pa)");
    for (double decade = lowDecade; decade <= highDecade; decade += 1.0) {
        const double y = pressure.y((decade - lowDecade) / (highDecade - lowDecade));
        // Text is placed by its baseline, so 4 units down roughly centres the digits on the tick's
        // height.
        appendText(out, pressure.left - 6.0, y + 4.0, "1e" + label(decade), "end");
    }
    appendCurve(
        out, pressure, result,
        [&](const DrainagePoint& point) {
            // With decades 3 to 5, a pressure of 10000 gives (4 - 3) / 2 = 0.5, half the height. A
            // pressure without a logarithm gives NAN, which `appendCurve` skips.
            return point.capillaryPressure > 0.0
                ? (std::log10(point.capillaryPressure) - lowDecade) / (highDecade - lowDecade)
                : NAN;
        },
        "#1f5fa8");
    appendFrame(out, permeability, "Relative permeability", "kr");
    for (int k = 0; k <= 5; ++k) {
        appendText(out, permeability.left - 6.0, permeability.y(k / 5.0) + 4.0, label(k / 5.0), "end");
    }
    // Relative permeabilities serve as shares unchanged, so values outside 0 to 1 are drawn on the
    // frame's edge.
    appendCurve(
        out, permeability, result, [](const DrainagePoint& p) { return p.waterRelativePermeability; }, "#1f5fa8");
    appendCurve(
        out, permeability, result, [](const DrainagePoint& p) { return p.oilRelativePermeability; }, "#c0392b");
    // The names repeat the colours of their curves and serve as the legend.
    out += "<text x=\"" + number(permeability.left + panelWidth - 8.0) + "\" y=\"" + number(marginTop + 18.0)
        + "\" text-anchor=\"end\" fill=\"#1f5fa8\">krw</text>\n";
    out += "<text x=\"" + number(permeability.left + 8.0) + "\" y=\"" + number(marginTop + 18.0)
        + "\" fill=\"#c0392b\">kro</text>\n";
    out += "</svg>\n";
    return out;
}

} // namespace eqnet
