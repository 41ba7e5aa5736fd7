#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quindo::engine {

// Runs every call of a session on the session's own worker thread while the
// calling (window) thread waits. The caller sleeps until the worker finishes
// or has an event for it, and runs the program's event hook at most once per
// interval meanwhile: the network never waits for the window thread's loop,
// and a modal window's nested loop cannot stall a transfer.
//
// Events the worker raises (progress) are queued and delivered on the
// calling thread in order, both by the waiting caller and, when the caller
// is held in a nested loop (a modal window opened from the hook), through
// the poster the program gives, which runs a function on the window thread.
// Every event is delivered before run() returns.
class CallRunner {
public:
    using Task = std::function<void()>;
    using Poster = std::function<void(std::function<void()>)>;

    explicit CallRunner(std::chrono::milliseconds hookInterval);
    ~CallRunner();
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;

    // Set between calls, on the calling thread.
    void setHook(std::function<void()> hook) { hook_ = std::move(hook); }
    void setPoster(Poster poster);
    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }

    // Calling thread: runs task on the worker and returns once it has ended
    // and its events are delivered; an exception it let out is thrown here.
    void run(Task task);
    // Calling thread: the two halves of run(), so that the calling thread can
    // go on with its own work while the worker runs task. Nothing else is run
    // between them. finish() without the hook is for a caller that must not
    // run the program's events (a close, a destructor): the task must then be
    // bound to end soon, a stop asked of it, say.
    enum class WhileWaiting { RunHook, HoldHook };
    void start(Task task);
    void finish(WhileWaiting waiting = WhileWaiting::RunHook);
    // Worker: queues an event for the calling thread.
    void post(Task event);
    // Calling thread, nested inside run() (from the hook): waits at most limit
    // for the running task to end, running nothing meanwhile. True once it has.
    bool waitForEnd(std::chrono::milliseconds limit);
    // Calling thread, while no task runs (between calls, or nested inside
    // run() once waitForEnd() has seen its task end): runs task on the worker
    // and waits for it, running neither the hook nor events; an exception it
    // let out is thrown here, and an enclosing run() ends as it would have.
    void runWithoutHook(Task task);

private:
    // What the worker, the caller and posted deliveries share; posted ones may
    // outlive the runner, so they hold it by a weak pointer.
    struct Shared {
        std::mutex mutex;
        std::condition_variable toWorker;
        std::condition_variable toCaller;
        Task task;
        bool taskDone = true;
        bool quit = false;
        std::exception_ptr escaped;
        std::deque<Task> events;
        bool deliveryPosted = false;
        Poster poster;
    };

    static void work(const std::shared_ptr<Shared>& shared);
    static void deliver(Shared& shared);
    void runHook();

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::function<void()> hook_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point lastHook_{};
    std::thread worker_;
};

}  // namespace quindo::engine
