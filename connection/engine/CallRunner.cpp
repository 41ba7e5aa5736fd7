/*
 * Runs each component call on one worker thread while the calling thread waits. Meanwhile the
 * caller runs the events the worker posts and a hook at every interval. Both threads share a block
 * held by shared_ptr and guarded by one mutex. toWorker wakes the worker for a task or to quit,
 * and toCaller wakes the caller for a finished task or new events. An exception from the task is
 * stored and rethrown on the caller in finish. A poster lets another loop deliver events through a
 * weak reference, which does nothing once the runner is gone.
 */
#include "connection/engine/CallRunner.h"

#include "connection/engine/PipeSignal.h"

namespace quindo::engine {

CallRunner::CallRunner(std::chrono::milliseconds hookInterval)
    : interval_(hookInterval), worker_([shared = shared_] { work(shared); })
{ }

CallRunner::~CallRunner()
{
    {
        const std::lock_guard lock(shared_->mutex);
        // Quit is set under the lock so the wait predicate cannot miss it. The worker sees it only
        // between tasks, so join waits for a running task.
        shared_->quit = true;
    }
    shared_->toWorker.notify_one();
    worker_.join();
}

void CallRunner::setPoster(Poster poster)
{
    const std::lock_guard lock(shared_->mutex);
    shared_->poster = std::move(poster);
}

void CallRunner::work(const std::shared_ptr<Shared>& shared)
{
    holdPipeSignalForThisThread();
    std::unique_lock lock(shared->mutex);
    for (;;) {
        // A false taskDone means a task is waiting to run.
        shared->toWorker.wait(lock, [&] { return shared->quit || !shared->taskDone; });
        if (shared->quit)
            return;
        Task task = std::move(shared->task);
        lock.unlock();
        std::exception_ptr escaped;
        try {
            task();
        } catch (...) {
            escaped = std::current_exception();
        }
        // The task and its captures are released before the caller is told it is done.
        task = nullptr;
        lock.lock();
        shared->escaped = escaped;
        shared->taskDone = true;
        shared->toCaller.notify_all();
    }
}

void CallRunner::run(Task task)
{
    start(std::move(task));
    finish();
}

void CallRunner::start(Task task)
{
    Shared& shared = *shared_;
    {
        const std::lock_guard lock(shared.mutex);
        shared.task = std::move(task);
        shared.taskDone = false;
        shared.escaped = nullptr;
    }
    shared.toWorker.notify_one();
}

void CallRunner::finish(WhileWaiting waiting)
{
    Shared& shared = *shared_;
    for (;;) {
        // Delivers before checking taskDone, so every event queued by the task runs before finish
        // returns or rethrows.
        deliver(shared);
        std::unique_lock lock(shared.mutex);
        if (!shared.events.empty())
            continue;
        if (shared.taskDone) {
            if (shared.escaped)
                std::rethrow_exception(std::exchange(shared.escaped, nullptr));
            return;
        }
        if (waiting == WhileWaiting::HoldHook) {
            shared.toCaller.wait(lock, [&] { return shared.taskDone || !shared.events.empty(); });
            continue;
        }
        // Sleeps until one interval after the last hook. With 100 ms and the hook at t, the wait
        // ends at t+100 ms, and if nothing came the hook runs.
        const bool woken = shared.toCaller.wait_until(lock, lastHook_ + interval_,
                                                      [&] { return shared.taskDone || !shared.events.empty(); });
        if (woken)
            continue;
        lock.unlock();
        runHook();
    }
}

void CallRunner::post(Task event)
{
    Shared& shared = *shared_;
    Poster poster;
    {
        const std::lock_guard lock(shared.mutex);
        shared.events.push_back(std::move(event));
        // One posted delivery serves any number of events queued before it runs.
        if (shared.poster && !shared.deliveryPosted) {
            shared.deliveryPosted = true;
            poster = shared.poster;
        }
    }
    shared.toCaller.notify_all();
    // Called outside the lock because the posted delivery takes the mutex itself.
    if (poster) {
        poster([weak = std::weak_ptr<Shared>(shared_)] {
            if (const auto shared = weak.lock())
                deliver(*shared);
        });
    }
}

// Pops one event at a time and runs it unlocked: a handler may process
// window events, and a nested delivery then carries on with the next one.
void CallRunner::deliver(Shared& shared)
{
    std::unique_lock lock(shared.mutex);
    // Cleared first, so an event posted while this delivery runs posts a new one.
    shared.deliveryPosted = false;
    while (!shared.events.empty()) {
        Task event = std::move(shared.events.front());
        shared.events.pop_front();
        lock.unlock();
        event();
        lock.lock();
    }
}

bool CallRunner::waitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock lock(shared_->mutex);
    return shared_->toCaller.wait_for(lock, limit, [&] { return shared_->taskDone; });
}

void CallRunner::runWithoutHook(Task task)
{
    std::unique_lock lock(shared_->mutex);
    // Keeps an escaped exception of the enclosing call aside and puts it back afterwards, so this
    // nested run cannot replace it.
    const std::exception_ptr enclosing = std::exchange(shared_->escaped, nullptr);
    shared_->task = std::move(task);
    shared_->taskDone = false;
    shared_->toWorker.notify_one();
    shared_->toCaller.wait(lock, [&] { return shared_->taskDone; });
    const std::exception_ptr own = std::exchange(shared_->escaped, enclosing);
    lock.unlock();
    if (own)
        std::rethrow_exception(own);
}

void CallRunner::runHook()
{
    if (hook_)
        hook_();
    // Timed after the hook returns, so a slow hook is not followed at once by another.
    lastHook_ = std::chrono::steady_clock::now();
}

}  // namespace quindo::engine
