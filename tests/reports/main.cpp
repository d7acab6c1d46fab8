#include "window/application.h"

#include <QTest>

int runReportXmlTests(int argc, char **argv);
int runReportRenderTests(int argc, char **argv);
int runPrintTests(int argc, char **argv);

// Fonts, the PDF writer and the print dialog need the application object;
// the dialog's error boundary needs the program's own.
int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    int failures = 0;
    failures += runReportXmlTests(argc, argv);
    failures += runReportRenderTests(argc, argv);
    failures += runPrintTests(argc, argv);
    return failures;
}
