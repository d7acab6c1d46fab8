#include "window/application.h"

#include <QTest>

int runErrorBoundaryTests(int argc, char **argv);
int runBaseFormTests(int argc, char **argv);
int runDispatcherTests(int argc, char **argv);
int runRightsTests(int argc, char **argv);
int runLayoutTests(int argc, char **argv);
int runBusyCursorTests(int argc, char **argv);

// The engine's behaviour depends on the application object (exception
// boundary, key preview), so every test class runs under TavrenApplication.
int main(int argc, char **argv)
{
    TavrenApplication app(argc, argv);
    int failures = 0;
    failures += runErrorBoundaryTests(argc, argv);
    failures += runBaseFormTests(argc, argv);
    failures += runDispatcherTests(argc, argv);
    failures += runRightsTests(argc, argv);
    failures += runLayoutTests(argc, argv);
    failures += runBusyCursorTests(argc, argv);
    return failures;
}
