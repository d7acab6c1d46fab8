/*
 * Runs every form test class in one process under a single TavrenApplication, one after another
 * with the same arguments.
 */
#include "window/application.h"

#include <QTest>

int runSingleTests(int argc, char **argv);
int runDesignerTests(int argc, char **argv);
int runMasterDetailTests(int argc, char **argv);
int runMasterDetailOnDemandTests(int argc, char **argv);
int runQueryFormTests(int argc, char **argv);
int runHostileInputTests(int argc, char **argv);
int runDocumentSharingTests(int argc, char **argv);
int runFormKeysTests(int argc, char **argv);
int runNewRowsTests(int argc, char **argv);
int runFormulasTests(int argc, char **argv);

// The forms rely on the application object (error boundary, key preview).
int main(int argc, char **argv)
{
    // Created before any test class runs, so it exists for all of them.
    TavrenApplication app(argc, argv);
    int failures = 0;
    failures += runSingleTests(argc, argv);
    failures += runDesignerTests(argc, argv);
    failures += runMasterDetailTests(argc, argv);
    failures += runMasterDetailOnDemandTests(argc, argv);
    failures += runQueryFormTests(argc, argv);
    failures += runHostileInputTests(argc, argv);
    failures += runDocumentSharingTests(argc, argv);
    failures += runFormKeysTests(argc, argv);
    failures += runNewRowsTests(argc, argv);
    failures += runFormulasTests(argc, argv);
    // The exit code is the sum of the results, which is zero only when every class returns zero.
    return failures;
}
