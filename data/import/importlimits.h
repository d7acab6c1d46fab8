#pragma once

#include <QtGlobal>

/// How much a file to import may hold before it is refused.
///
/// A spreadsheet of a few megabytes can unpack into gigabytes (a zip bomb:
/// one entry of repeated bytes compresses a thousandfold), and a sheet can
/// name a million rows that each reach the last column. Every reader checks
/// these while it reads, so memory stays bounded whatever the file claims.
struct ImportLimits
{
    /// The most bytes one zip entry may unpack to (and a CSV file may hold).
    qint64 maxEntryBytes = 200LL * 1024 * 1024;
    /// An entry unpacking to more than ratioFloorBytes may unpack to at most
    /// this many times its packed size. Ordinary sheet XML packs about 10:1.
    qint64 maxRatio = 100;
    qint64 ratioFloorBytes = 1024 * 1024;
    /// Rows and cells (empty cells inside a row count too) a sheet may have.
    qint64 maxRows = 1000000;
    qint64 maxCells = 20000000;
};
