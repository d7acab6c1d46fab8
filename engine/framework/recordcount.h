#pragma once

#include <QString>

class Dataset;
class MainFrame;

/// The status bar's record count ("3條記錄" in panel 3).
namespace RecordCount {

/// "N條記錄" for \a dataset; empty when it is null or not open.
QString text(const Dataset *dataset);

/// Keeps panel 3 of \a frame on the count of the frame's current child
/// window: switching windows shows that window's count, and closing the last
/// data window (or switching to a window without records) empties the panel,
/// so that no count outlives its window.
void follow(MainFrame *frame);

} // namespace RecordCount
