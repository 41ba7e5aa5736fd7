#pragma once

#include <cstdint>
#include <functional>

namespace quindo::engine {

// Turns byte counts into the progress events of one file: 0 first, then an
// event only when the whole percentage changes, 99 at most until complete()
// raises 100 exactly once (a zero-byte or unknown-size file gives 0 then 100).
class ProgressReporter {
public:
    using Sink = std::function<void(std::int64_t done, std::int64_t total, std::int16_t percent)>;

    explicit ProgressReporter(Sink sink) : sink_(std::move(sink)) { }

    // The first event, 0 of a size not known yet, raised once: as the
    // transfer starts, before the server has answered anything, so that the
    // window can offer to stop it from the first moment.
    void begin();
    // The size is known now (total < 0: unknown), and `already` bytes are in
    // (a download resumed after a break goes on from where it was). Raises
    // the first event if begin() did not, then one for `already` if its
    // percentage is another.
    void expect(std::int64_t total, std::int64_t already = 0);
    // done: the bytes moved since `already`.
    void advance(std::int64_t done);
    void complete();

private:
    void raise(std::int16_t percent);
    std::int16_t percentOf(std::int64_t done) const;

    Sink sink_;
    std::int64_t total_ = -1;
    std::int64_t already_ = 0;
    std::int64_t done_ = 0;
    std::int16_t percent_ = 0;
    bool begun_ = false;
    bool completed_ = false;
};

}  // namespace quindo::engine
