/*
 * Defines the abstract data source's virtual destructor out of line.
 */
#include "reports/reportdatasource.h"

ReportDataSource::~ReportDataSource() = default;
