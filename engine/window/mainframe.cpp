/*
 * Holds the process-wide main frame pointer without owning it.
 */
#include "window/mainframe.h"

namespace {
MainFrame *s_mainFrame = nullptr;
}

MainFrame *mainFrame()
{
    return s_mainFrame;
}

void setMainFrame(MainFrame *frame)
{
    s_mainFrame = frame;
}
