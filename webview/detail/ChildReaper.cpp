#include "ChildReaper.h"

#include "common/OwnDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace webview::detail
{

namespace
{
    using Clock = std::chrono::steady_clock;

    int makeWakeDescriptor() noexcept { return tarsel::keepAboveStandardStreams (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)); }

    // Held from the prepare handler of a fork to the handler that runs after it, by the
    // reaper's destructor while it unregisters itself, and while a child is handed over: so
    // the reaper whose lock a fork took is the one unlocked after it, and no child reaches a
    // reaper being destroyed. Constant-initialised and trivially destroyed, so that it still
    // works for forks and closed helpers during static destruction.
    std::mutex forkGuard;
    static_assert (std::is_trivially_destructible_v<std::mutex>);

    // Keeps the module that holds this code loaded until the process ends. glibc unloads a
    // module without waiting for a fork that another thread is making: the fork handlers can
    // be removed, or their code unmapped, between the prepare handler and the one after the
    // fork, which then crashes or leaves the locks taken for good. Linked into the program
    // itself, there is no module to keep and the call changes nothing.
    void keepThisModuleLoaded() noexcept
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&keepThisModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // the handle is never closed
    }

    // One per process: once it has registered its fork handlers and started its thread, the
    // module stays loaded, so its destructor runs at exit. Children still waiting then are
    // killed and reaped; one closed later is left to its caller.
    class Reaper
    {
    public:
        Reaper()
        {
            keepThisModuleLoaded();
            current = this;
            pthread_atfork (&Reaper::beforeFork, &Reaper::afterForkInParent, &Reaper::afterForkInChild);
        }

        ~Reaper()
        {
            {
                const std::lock_guard<std::mutex> guard (forkGuard);
                current = nullptr;
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }

            wake();

            if (thread != nullptr)
                thread->join();

            for (const auto& child : children)
                child.handle.killAndReap();

            if (wakeFd >= 0)
                close (wakeFd);

            wakeFd = -1;
        }

        // Takes the child only when it can reap it: a failure leaves it with the caller.
        bool add (ChildHandle& handle, std::chrono::milliseconds gracePeriod) noexcept
        {
            try
            {
                const std::lock_guard<std::mutex> lock (mutex);

                if (thread == nullptr)
                    thread = std::make_unique<std::thread> ([this]
                                                            { run(); });

                children.reserve (children.size() + 1); // the handle is moved only once nothing can fail
                children.push_back ({ std::move (handle), Clock::now() + gracePeriod, false });
            }
            catch (...)
            {
                return false;
            }

            wake();
            return true;
        }

        // Hands the child to the reaper while there is one; false once it has been destroyed.
        static bool addToCurrent (ChildHandle& handle, std::chrono::milliseconds gracePeriod) noexcept
        {
            const std::lock_guard<std::mutex> guard (forkGuard);
            auto* reaper = current.load();
            return reaper != nullptr && reaper->add (handle, gracePeriod);
        }

    private:
        struct Child
        {
            ChildHandle handle;
            Clock::time_point deadline;
            bool killed;
        };

        void wake()
        {
            const std::uint64_t one = 1;

            if (wakeFd >= 0)
            {
                [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
            }
        }

        // Waits on the children's pidfds, so it wakes when one ends or a deadline comes.
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);
            std::vector<pollfd> fds;

            while (! stopping)
            {
                reapEndedAndKillOverdue();

                fds.assign (1, { wakeFd, POLLIN, 0 });
                auto wakeAt = Clock::time_point::max();

                for (const auto& child : children)
                {
                    fds.push_back ({ child.handle.getDescriptor(), POLLIN, 0 });

                    if (! child.killed)
                        wakeAt = std::min (wakeAt, child.deadline);
                }

                lock.unlock();
                poll (fds.data(), fds.size(), millisecondsUntil (wakeAt));

                std::uint64_t count;
                [[maybe_unused]] const auto n = read (fds[0].fd, &count, sizeof (count));
                lock.lock();
            }
        }

        void reapEndedAndKillOverdue()
        {
            const auto now = Clock::now();

            children.erase (std::remove_if (children.begin(), children.end(), [] (const Child& child)
                                            { return child.handle.reapIfEnded(); }),
                            children.end());

            for (auto& child : children)
            {
                if (! child.killed && now >= child.deadline)
                {
                    child.handle.kill();
                    child.killed = true;
                }
            }
        }

        int millisecondsUntil (Clock::time_point wakeAt) const
        {
            // Without a wake descriptor, a child added later is only seen at the next look.
            constexpr long long withoutWakeMs = 50;
            long long wait = -1;

            if (wakeAt != Clock::time_point::max())
                wait = std::max<long long> (0, std::chrono::ceil<std::chrono::milliseconds> (wakeAt - Clock::now()).count());

            if (wakeFd < 0 && (wait < 0 || wait > withoutWakeMs))
                wait = withoutWakeMs;

            return static_cast<int> (wait); // a grace period at most
        }

        // The state is taken whole into a forked child: the lock is held across the fork.
        static void beforeFork() noexcept
        {
            forkGuard.lock();
            lockedForFork = current.load();

            if (lockedForFork != nullptr)
                lockedForFork->mutex.lock();
        }

        static void afterForkInParent() noexcept
        {
            if (auto* reaper = std::exchange (lockedForFork, nullptr))
                reaper->mutex.unlock();

            forkGuard.unlock();
        }

        // The child has no reaper thread, and the children belong to the parent: the child
        // forgets both, so that an exit() there neither joins a thread it does not have nor
        // kills the parent's helpers. Only descriptors are closed here; nothing allocates.
        static void afterForkInChild() noexcept
        {
            if (auto* reaper = std::exchange (lockedForFork, nullptr))
            {
                [[maybe_unused]] auto* forgotten = reaper->thread.release();
                reaper->children.clear();

                // The eventfd is shared with the parent's reaper, which would take this one's wakes.
                if (reaper->wakeFd >= 0)
                    close (reaper->wakeFd);

                reaper->wakeFd = makeWakeDescriptor();
                reaper->mutex.unlock();
            }

            forkGuard.unlock();
        }

        static inline Reaper* lockedForFork = nullptr; // only touched under forkGuard
        static inline std::atomic<Reaper*> current { nullptr };

        std::mutex mutex;
        std::vector<Child> children;
        bool stopping = false;
        int wakeFd = makeWakeDescriptor();
        std::unique_ptr<std::thread> thread;
    };
}

bool reapInBackground (ChildHandle& child, std::chrono::milliseconds gracePeriod) noexcept
{
    // Destroyed at exit, before the static objects made earlier, whose destructors may still
    // close helpers: those are then left to their callers.
    static Reaper reaper;
    return Reaper::addToCurrent (child, gracePeriod);
}

} // namespace webview::detail
