#pragma once
// How a long command reports to whoever runs it (the window or the command-line tool).

#include <QString>

#include <string>

namespace core {

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void setMaximum(int /*maximum*/) {}
    virtual void setPosition(int /*position*/) {}
    virtual void setStatus(const QString & /*text*/) {}
    // Let pending window messages be handled; a stop button may be pressed here.
    virtual void processEvents() {}
    // The same while the scan waits on a read-ahead thread that takes long (a share that stopped
    // answering): such waits come only from how slow the share is, so whoever counts the scan's
    // own steps can tell them apart.
    virtual void processEventsWhileWaiting() { processEvents(); }
    virtual bool stopRequested() const { return false; }
    // A folder walk has read one more folder (`folder`, its native path), `foldersSeen` in all.
    // Called for every folder, so whoever shows it keeps it cheap.
    virtual void folderRead(int /*foldersSeen*/, const std::string & /*folder*/) {}
};

} // namespace core
