#pragma once

// A receiver of numbered commands. The main frame offers each command to the view, the
// document, the frame and the application, in that order; the first that has a handler runs
// it, and a command that none handles is shown disabled.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Returns whether this target handles the command; runs the handler when `execute` is set.
    virtual bool OnCmdMsg(int id, bool execute) = 0;
};
