/*
 * Computes the rectangles of the query form's generated labels and inputs. input() is built from
 * label(), so each input starts at its label's right edge and has the same top and height.
 */
#include "forms/queryformgeometry.h"

QRect QueryFormGeometry::label(int width, int slot)
{
    const int column = slot % 3;
    const int row = slot / 3;
    const int columnWidth = (width - 10) / 3;
    const int left = column * columnWidth + 10;
    const int top = row * (labelHeight + rowGap) + rowGap;
    return QRect(left, top, width / 7, labelHeight);
}

QRect QueryFormGeometry::input(int width, int slot, bool checkBox)
{
    const QRect caption = label(width, slot);
    const int inputWidth = checkBox ? checkBoxWidth : (width - 20) / 3 - caption.width() - 5;
    return QRect(caption.left() + caption.width(), caption.top(), inputWidth, caption.height());
}
