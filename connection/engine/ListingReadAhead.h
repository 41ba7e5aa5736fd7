#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "connection/engine/CallRunner.h"
#include "connection/engine/FtpFailure.h"
#include "connection/engine/ListedLines.h"
#include "connection/engine/Waiter.h"

namespace quindo::engine {

// A listing read one batch ahead: while the calling thread gives out the
// lines of one batch, the worker reads the next, so that a long listing's
// transfer and the window's insertion overlap.
//
// Threads: every member is the calling thread's, but the batch read ahead,
// which the worker writes between start() and the end of finish() (the
// runner's hand-over orders the two). The calling thread touches that batch
// only while reading() is false. Every operation here is the calling thread's.
class ListingReadAhead {
public:
    // What one read of the listing brings: the lines, the bounds failure
    // that comes after them, or the failure that stopped the read.
    struct Batch {
        ListedLines lines;
        std::optional<FtpFailure> pastBounds;
        std::optional<FtpFailure> failure;
    };
    // Runs on the worker: reads the next batch of the open listing.
    using Read = std::function<Batch()>;

    ListingReadAhead(CallRunner& runner, Waiter& waiter, Read read);

    // The worker is reading the next batch now.
    bool reading() const { return ahead_ == Ahead::Reading; }
    // A batch is being read or waits to be taken.
    bool holding() const { return ahead_ != Ahead::None; }
    // Every line of the current batch is given, and no bounds failure waits.
    bool drained() const { return nextLine_ == lines_.size() && !pastBounds_; }

    // Has the worker read the next batch (nothing else may run on it meanwhile).
    void start();
    // Waits for the batch being read, as a call's wait does.
    void finish(CallRunner::WhileWaiting waiting);
    // Makes the batch read the current one and returns the failure that
    // stopped its read; reads on ahead unless the listing has ended.
    std::optional<FtpFailure> takeBatch();
    // The next line of the current batch, if one is left.
    bool nextLine(std::string& line);
    // The bounds failure once the current batch's lines are all given; only once.
    std::optional<FtpFailure> takePastBounds();
    // Lines handed over but not given count as a listing left unread; an
    // empty one only marks the end. A batch still being read does not count.
    bool unread() const;
    // Drops the lines not given yet, both batches. Never while reading().
    void forget();

private:
    enum class Ahead { None, Reading, Ready };

    CallRunner& runner_;
    Waiter& waiter_;
    Read read_;
    // The batch being given out.
    ListedLines lines_;
    std::size_t nextLine_ = 0;
    std::optional<FtpFailure> pastBounds_;
    Ahead ahead_ = Ahead::None;
    // The batch after it: the worker's while Reading.
    Batch batch_;
};

}  // namespace quindo::engine
