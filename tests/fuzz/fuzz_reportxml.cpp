// Fuzz target: the report template reader. Any bytes must either give a
// report or be refused with ReportError: no crash, no hang, no leak. A
// report that was accepted must also survive being written and read again,
// and the second writing must equal the first, so that saving a template in
// the designer never turns it into one the program refuses.

#include "reports/reporterror.h"
#include "reports/reportxml.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Report report;
    try {
        report = ReportXml::read(bytes, QStringLiteral("fuzz.Rtm"));
    } catch (const ReportError &) {
        return 0;
    }
    const QByteArray written = ReportXml::write(report);
    try {
        const QByteArray again = ReportXml::write(ReportXml::read(written, QStringLiteral("written.Rtm")));
        if (again != written)
            std::abort();
    } catch (const ReportError &) {
        std::abort();
    }
    return 0;
}
