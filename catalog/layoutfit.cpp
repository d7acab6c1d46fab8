/*
 * Clamps a stored layout row into the container: for example, left 9000 and width 20000 give left
 * 9000 and width 1000, and left -5 becomes 0. Clamped sizes never fall below minSize.
 */
#include "catalog/layoutfit.h"

#include "catalog/layoutcatalog.h"

#include <algorithm>

QRect LayoutFit::geometry(const LayoutRow &row)
{
    const int left = std::clamp(row.left, 0, maxExtent - minSize);
    const int top = std::clamp(row.top, 0, maxExtent - minSize);
    const int width = std::clamp(row.width, minSize, maxExtent - left);
    const int height = std::clamp(row.height, minSize, maxExtent - top);
    return QRect(left, top, width, height);
}

bool LayoutFit::isClamped(const LayoutRow &row)
{
    const QRect fitted = geometry(row);
    return fitted.x() != row.left || fitted.y() != row.top || fitted.width() != row.width
        || fitted.height() != row.height;
}

int LayoutFit::fontPoints(int stored)
{
    // For example, a stored 0 or -3 gives 0, and 100 gives 72.
    return stored <= 0 ? 0 : std::min(stored, maxFontPoints);
}
