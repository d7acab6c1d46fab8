#pragma once

#include <QtGlobal>

/// Heap and resident memory of this process, for figures per row.
///
/// Heap bytes in use come from the allocator (mallinfo2) and are exact for what
/// an open dataset holds. The peak during an operation is the resident-set
/// high-water mark, reset just before it (Linux /proc/self/clear_refs), after
/// freed memory was handed back to the system so that the peak is not hidden
/// by pages the allocator kept.
namespace MemoryProbe {

/// Bytes the allocator has handed out and not got back.
qint64 heapInUse();
/// Returns freed heap memory to the system.
void trim();
/// Current resident set, in bytes.
qint64 residentBytes();
/// Resets the high-water mark; false when the system does not allow it.
bool resetPeak();
/// Resident high-water mark since the last reset, in bytes.
qint64 peakResidentBytes();

} // namespace MemoryProbe
