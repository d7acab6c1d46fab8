#pragma once

#include <cstdio>

/// The client's options that answer without a display: "--version" and
/// "--help" print and end the program before any window system is asked for,
/// so they work over ssh and in scripts. Everything else ("--setup", Qt's own
/// options) is left to the application object.
class CommandLine
{
public:
    /// Looks for "--version" or "--help" among the arguments. When one is
    /// there, prints its text to `out` and returns the exit code the program
    /// ends with (0); otherwise returns -1 and the program starts as usual.
    static int answerWithoutDisplay(int argc, const char *const *argv, std::FILE *out = stdout);
};
