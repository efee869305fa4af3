#pragma once
// A long command on a terminal: a progress line on standard error, and Ctrl-C as the stop button.

#include <QElapsedTimer>
#include <QString>

#include <csignal>

namespace cli {

// Ctrl-C while this lives asks the command to stop; the rows read so far are kept. A second
// Ctrl-C ends the program at once (the handler is reset after the first).
class InterruptAsStop {
public:
    InterruptAsStop();
    ~InterruptAsStop();
    InterruptAsStop(const InterruptAsStop &) = delete;
    InterruptAsStop &operator=(const InterruptAsStop &) = delete;

    static bool requested();

private:
    struct sigaction previous_ {};
};

// One line on standard error, redrawn in place, only when standard error is a terminal.
class ProgressLine {
public:
    ProgressLine();
    bool shown() const { return onTerminal_; }
    // `counter` stays whole; `text` loses its start when the line is wider than the terminal.
    // Redrawn at most every 100 ms (unless `now`), as redrawing for every folder of a big
    // collection would cost more than the folder.
    void show(const QString &counter, const QString &text, bool now = false);
    // Whether show() would draw now: callers with texts to make need make them only then.
    bool due() const { return onTerminal_ && (!drawn_ || clock_.elapsed() >= 100); }
    // Clears the line.
    void finish();

private:
    bool onTerminal_;
    bool drawn_ = false;
    QElapsedTimer clock_;
};

} // namespace cli
