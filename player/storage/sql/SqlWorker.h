// The worker thread of one asynchronous SQLConnection: its commands run
// there one at a time, in the order they were submitted (BackgroundWorker).
// It also carries the connection's pending cancel: while one is pending the
// statement and schema commands stop stepping, and the CANCEL report comes
// after every command queued before it.
#pragma once

#include <memory>
#include <mutex>

#include "player/storage/files/BackgroundWorker.h"

namespace tuvo {

class CorePlayer;
class ResponderObject;
class SQLConnectionObject;

class SqlWorker final : public BackgroundWorker {
public:
    explicit SqlWorker(CorePlayer* owner);

    // Main thread: a cancel of the connection; nothing while an earlier
    // one has not reported. Its report (CANCEL) follows the commands queued
    // now, and only those stop stepping.
    void requestCancel(SQLConnectionObject* connection, ResponderObject* responder);
    // Whether the commands running now are to stop (any thread).
    bool cancelPending();
    // The cancel reached its place in the queue (worker thread): what comes
    // after it runs as usual.
    void cancelReached();
    // The cancel's report reached the main thread.
    void cancelReported() { cancelRequested_ = false; }

private:
    std::mutex sqlLock_;
    bool cancelPending_ = false;
    // Main thread only.
    bool cancelRequested_ = false;
};

}  // namespace tuvo
