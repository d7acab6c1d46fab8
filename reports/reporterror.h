#pragma once

#include "core/dberror.h"

/// A report that cannot be loaded, saved or printed: a missing or broken
/// template file, a refused template name. The message is the user's text,
/// in Traditional Chinese, naming the file and the fault. A DbError with
/// neither server text nor statement, so the error dialog shows it like any
/// other; callers that treat a broken template apart catch this type first.
class ReportError : public DbError
{
public:
    explicit ReportError(const QString &message) : DbError(message) {}
};
