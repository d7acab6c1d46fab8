#pragma once

#include <QRect>

struct LayoutRow;

/// What a saved layout row may ask of the container it is loaded into.
///
/// Rows come from the catalog, where any tool or hand may have written them:
/// a negative position puts a control where scrolling cannot reach it, and a
/// position or size near the integer limits overflows every right or bottom
/// edge computed from it and makes the scroll area grow without end. The
/// layout loader asks this class before it makes a control, and the catalog
/// check reports the rows it had to change, so the administrator can repair
/// them. Plain arithmetic on the row, no widget: it is checked without a screen.
class LayoutFit
{
public:
    /// The container spans 0..maxExtent pixels each way; it scrolls, so a
    /// layout may be larger than the window, but not larger than this.
    static constexpr int maxExtent = 10000;
    /// The smallest width or height a control keeps, so that it stays visible.
    static constexpr int minSize = 4;
    /// The largest font size, in points, a row may give.
    static constexpr int maxFontPoints = 72;

    /// The row's place, moved and shrunk into the container: left and top in
    /// 0..maxExtent - minSize, width and height at least minSize and ending
    /// at maxExtent at the most.
    static QRect geometry(const LayoutRow &row);
    /// True when geometry() differs from what the row stores.
    static bool isClamped(const LayoutRow &row);
    /// The font size to give the control: 0 (keep the container's font) for
    /// none or a negative size, at most maxFontPoints.
    static int fontPoints(int stored);
};
