#include "ChildReaper.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace webview::detail
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // True once the child is gone, or was reaped by someone else (a host that reaps every
    // child, say).
    bool hasBeenReaped (pid_t pid)
    {
        for (;;)
        {
            const auto result = waitpid (pid, nullptr, WNOHANG);

            if (result < 0 && errno == EINTR)
                continue;

            return result == pid || result < 0;
        }
    }

    void killAndReap (pid_t pid)
    {
        kill (pid, SIGKILL);

        while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }

    // One per loaded module: its destructor runs when the module is unloaded, so the thread
    // never outlives the code it runs.
    class Reaper
    {
    public:
        ~Reaper()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }

            changed.notify_all();

            if (thread.joinable())
                thread.join();

            for (const auto& child : children)
                killAndReap (child.pid);
        }

        void add (pid_t pid, std::chrono::milliseconds gracePeriod)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                children.push_back ({ pid, Clock::now() + gracePeriod, false });

                if (! thread.joinable())
                    thread = std::thread ([this]
                                          { run(); });
            }

            changed.notify_all();
        }

    private:
        struct Child
        {
            pid_t pid;
            Clock::time_point deadline;
            bool killed;
        };

        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);

            while (! stopping)
            {
                if (children.empty())
                {
                    changed.wait (lock);
                    continue;
                }

                for (auto it = children.begin(); it != children.end();)
                {
                    if (hasBeenReaped (it->pid))
                    {
                        it = children.erase (it);
                        continue;
                    }

                    if (! it->killed && Clock::now() >= it->deadline)
                    {
                        kill (it->pid, SIGKILL);
                        it->killed = true;
                    }

                    ++it;
                }

                changed.wait_for (lock, std::chrono::milliseconds (5));
            }
        }

        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Child> children;
        bool stopping = false;
        std::thread thread;
    };
}

void reapInBackground (pid_t pid, std::chrono::milliseconds gracePeriod)
{
    static Reaper reaper;
    reaper.add (pid, gracePeriod);
}

} // namespace webview::detail
