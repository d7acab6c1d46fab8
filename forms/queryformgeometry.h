#pragma once

#include <QRect>

/// Where the query form generates the caption label and the input control of
/// a procedure parameter, in a scroll box \a width pixels wide.
///
/// Three label-and-input pairs to a row, like every generated form: labels
/// width div 7 wide and 24 high at the lefts 10, (width - 10) div 3 + 10 and
/// 2 * ((width - 10) div 3) + 10, rows at the tops 10 + 34 * row; the input
/// right of its label, as high as the label, an edit box
/// (width - 20) div 3 - label width - 5 wide, a check box 20 wide. All
/// divisions truncate. In a box 624 wide: labels 89 wide at 10, 214 and 418,
/// inputs at 99, 303 and 507, edit boxes 107 wide.
///
/// Kept apart from the widgets so that the layout is checked to the pixel
/// without a window.
class QueryFormGeometry
{
public:
    static constexpr int labelHeight = 24;
    static constexpr int rowGap = 10;
    static constexpr int checkBoxWidth = 20;

    /// The caption label of parameter slot \a slot (0-based; the return value takes none).
    static QRect label(int width, int slot);
    /// The input control of slot \a slot: a check box when \a checkBox, else an edit box.
    static QRect input(int width, int slot, bool checkBox);
};
