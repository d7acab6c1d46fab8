/*
 * Answers the client's --version and --help with plain stdio before any Qt object exists; the
 * return value tells main whether to end with that code or go on starting the program.
 */
#include "app/commandline.h"

#include "version.h"

#include <cstring>

int CommandLine::answerWithoutDisplay(int argc, const char *const *argv, std::FILE *out)
{
    // Arguments are scanned from index 1, past the program name, and the first recognised option
    // decides: "tavren --help --version" prints the help only.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fprintf(out, "tavren %s (%s)\n", TAVREN_VERSION, TAVREN_COMMIT);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("用法: tavren [--setup] [--version] [--help]\n"
                       "Usage: tavren [--setup] [--version] [--help]\n"
                       "\n"
                       "The desktop client: connects to the company database, asks for a\n"
                       "login and shows the menu the user's group may use.\n"
                       "\n"
                       "  --setup    show the database setup dialog even when a connection\n"
                       "             is stored (for a server that has moved)\n"
                       "  --version  print the version and the commit it was built from\n"
                       "  --help     print this text\n"
                       "\n"
                       "The connection string is read from ~/.config/tavren/registry.ini,\n"
                       "then /etc/tavren/registry.ini (see tavren-admin set-connection).\n",
                       out);
            return 0;
        }
    }
    // -1 rather than 0 signals that nothing matched, since 0 is a real exit code that main returns
    // as it is.
    return -1;
}
