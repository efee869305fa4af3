#include "cli/Terminal.h"

#include "cli/Output.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

void writeToTerminal(const QByteArray &bytes)
{
    // A progress line that cannot be drawn is not worth a failure.
    writeAll(STDERR_FILENO, std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace

InterruptAsStop::InterruptAsStop()
{
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // SA_RESTART: a read interrupted by Ctrl-C goes on, so the file being read still gets its whole row.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
}

InterruptAsStop::~InterruptAsStop()
{
    sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptAsStop::requested()
{
    return interrupted != 0;
}

ProgressLine::ProgressLine() : onTerminal_(::isatty(STDERR_FILENO) == 1)
{
    clock_.start();
}

void ProgressLine::show(const QString &counter, const QString &text, bool now)
{
    if (!onTerminal_ || (drawn_ && !now && clock_.elapsed() < 100))
        return;
    drawn_ = true;
    clock_.restart();
    QString line = counter + u' ' + text;
    struct winsize size {};
    const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    if (line.size() >= width) // the end of a path says most
        line = counter + QStringLiteral(" …") + text.right(std::max(0, width - int(counter.size()) - 3));
    writeToTerminal("\r\033[K" + line.toUtf8());
}

void ProgressLine::finish()
{
    if (onTerminal_ && drawn_)
        writeToTerminal("\r\033[K");
}

} // namespace cli
