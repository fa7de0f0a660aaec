#include "platform/parallel/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// The cores this process may run on (its affinity mask), at least 1.
int MachineCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// KALEIDOS_THREADS, read once; a value that is not a thread count is
// reported and leaves the threads uncapped.
int EnvironmentCap()
{
    static const int cap = [] {
        const char* text = std::getenv("KALEIDOS_THREADS");
        if (!text || !*text) return 0;
        if (const std::optional<int> n = ParseThreadCount(text)) return *n;
        std::fprintf(stderr, "kaleidos: KALEIDOS_THREADS=\"%s\" is not a thread count (a whole number from 1); ignored\n",
                     text);
        return 0;
    }();
    return cap;
}

thread_local bool t_inBand = false;

class WorkerPool {
public:
    static WorkerPool& Instance()
    {
        static WorkerPool pool;
        return pool;
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            ++m_epoch;
        }
        m_work.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    int Limit() const
    {
        const int override = m_coreOverride.load(std::memory_order_relaxed);
        int n = override > 0 ? override : m_cores;
        const int host = m_hostCap.load(std::memory_order_relaxed);
        if (host > 0) n = std::min(n, host);
        const int env = EnvironmentCap();
        if (env > 0) n = std::min(n, env);
        return std::max(n, 1);
    }

    void SetHostCap(int count)
    {
        m_hostCap.store(count > 0 ? count : 0, std::memory_order_relaxed);
        Prepare();
    }
    void OverrideCores(int n)
    {
        m_coreOverride.store(n > 0 ? n : 0, std::memory_order_relaxed);
        Prepare();
    }

    // Grows the workers to Limit() - 1; they are never stopped before exit,
    // a lower limit only keeps them out of new splits.
    void Prepare()
    {
        const size_t wanted = static_cast<size_t>(Limit() - 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        while (m_threads.size() < wanted) {
            try {
                m_threads.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the splits use those there are
            } catch (const std::bad_alloc&) {
                break;
            }
        }
    }

    void Run(int64_t count, int64_t minBand, const BandBody& body)
    {
        if (count <= 0) return;
        minBand = std::max<int64_t>(minBand, 1);
        int participants = Limit();
        if (participants > 1) {
            std::lock_guard<std::mutex> lock(m_mutex);
            participants = std::min(participants, static_cast<int>(m_threads.size()) + 1);
        }
        const int64_t most = count / minBand;
        if (participants <= 1 || most < 2 || t_inBand) {
            RunInline(body, 0, count);
            return;
        }
        // A few bands a thread, so threads slowed by others on a shared
        // machine hand work to the rest.
        const int64_t bands = std::min<int64_t>(most, int64_t{participants} * 4);
        const int64_t size = (count + bands - 1) / bands;

        Job job;
        job.body = &body;
        job.count = count;
        job.bandSize = size;
        job.bands = (count + size - 1) / size;
        job.seats = participants - 1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Append(&job);
            m_epoch.fetch_add(1, std::memory_order_release);
            if (m_sleepers > 0) m_work.notify_all();
        }
        WorkOn(job);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Unlink(&job);  // no one joins a job without bands left
        }
        // Workers still on a band: wait for them a moment, then sleep.
        for (int i = 0; i < kSpins && !job.Finished(); ++i) CpuRelax();
        if (!job.Finished()) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [&] { return job.Finished(); });
        }
    }

private:
    struct Job {
        const BandBody* body = nullptr;
        int64_t count = 0;
        int64_t bandSize = 0;
        int64_t bands = 0;
        std::atomic<int64_t> next{0};  // first band not yet taken
        std::atomic<int64_t> done{0};  // bands finished
        int seats = 0;                 // workers that may still join (under the lock)
        std::atomic<int> workers{0};   // workers on the job; a worker's last touch is leaving
        Job* link = nullptr;

        bool Finished() const
        {
            return done.load(std::memory_order_acquire) == bands && workers.load(std::memory_order_acquire) == 0;
        }
    };

    WorkerPool() : m_cores(MachineCores()) {}

    static void RunInline(const BandBody& body, int64_t first, int64_t last)
    {
        const bool outer = t_inBand;
        t_inBand = true;
        body(first, last);
        t_inBand = outer;
    }

    void Append(Job* job)
    {
        Job** at = &m_jobs;
        while (*at) at = &(*at)->link;
        *at = job;
    }
    void Unlink(Job* job)
    {
        for (Job** at = &m_jobs; *at; at = &(*at)->link) {
            if (*at == job) {
                *at = job->link;
                return;
            }
        }
    }

    // Takes bands of `job` until none is left.
    static void WorkOn(Job& job)
    {
        for (;;) {
            const int64_t band = job.next.fetch_add(1, std::memory_order_relaxed);
            if (band >= job.bands) return;
            const int64_t first = band * job.bandSize;
            RunInline(*job.body, first, std::min(first + job.bandSize, job.count));
            job.done.fetch_add(1, std::memory_order_release);
        }
    }

    Job* OpenJob()
    {
        for (Job* j = m_jobs; j; j = j->link)
            if (j->seats > 0 && j->next.load(std::memory_order_relaxed) < j->bands) return j;
        return nullptr;
    }

    void WorkerLoop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (Job* job = OpenJob()) {
                --job->seats;
                job->workers.fetch_add(1, std::memory_order_relaxed);
                lock.unlock();
                WorkOn(*job);
                lock.lock();
                // Leaving is the last touch: the caller may return right after.
                if (job->workers.fetch_sub(1, std::memory_order_acq_rel) == 1) m_done.notify_all();
                continue;
            }
            // A frame makes several splits in a row, and a stream of frames
            // one after another: a worker woken from sleep comes late (tens of
            // microseconds, more in a virtual machine), so it looks out for
            // the next split a while before it sleeps.
            const uint64_t seen = m_epoch.load(std::memory_order_relaxed);
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kWatch;
            for (int i = 0; m_epoch.load(std::memory_order_acquire) == seen; ++i) {
                CpuRelax();
                if (i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
            }
            lock.lock();
            if (m_epoch.load(std::memory_order_relaxed) != seen || m_stop) continue;
            ++m_sleepers;
            m_work.wait(lock, [&] { return m_stop || m_epoch.load(std::memory_order_relaxed) != seen; });
            --m_sleepers;
        }
    }

    static constexpr int kSpins = 4000;
    static constexpr std::chrono::microseconds kWatch{500};

    const int m_cores;
    std::atomic<int> m_hostCap{0};
    std::atomic<int> m_coreOverride{0};

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    Job* m_jobs = nullptr;
    std::atomic<uint64_t> m_epoch{0};  // written under the lock, spun on without it
    int m_sleepers = 0;
    bool m_stop = false;
};

}  // namespace

std::optional<int> ParseThreadCount(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

int MaxThreads() { return WorkerPool::Instance().Limit(); }
void SetMaxThreads(int count) { WorkerPool::Instance().SetHostCap(count); }
void PrepareThreads() { WorkerPool::Instance().Prepare(); }
void OverrideCoreCount(int n) { WorkerPool::Instance().OverrideCores(n); }
void RunBands(int64_t count, int64_t minBand, const BandBody& body) { WorkerPool::Instance().Run(count, minBand, body); }
