#include "platform/parallel/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Workers and the calls that split work meet without a lock: a call offers
// its job to idle workers one slot each, works on the bands itself, takes
// back the offers no worker took up, and waits only for the workers that
// did. The lock and condition serve the workers that have gone to sleep.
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
            m_stop.store(true, std::memory_order_seq_cst);
        }
        m_wake.notify_all();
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
        return std::clamp(n, 1, kMaxWorkers + 1);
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
        const int wanted = Limit() - 1;
        std::lock_guard<std::mutex> lock(m_mutex);
        while (static_cast<int>(m_threads.size()) < wanted) {
            Slot* slot = &m_slots[m_threads.size()];
            try {
                m_threads.emplace_back([this, slot] { WorkerLoop(*slot); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the splits use those there are
            } catch (const std::bad_alloc&) {
                break;
            }
            m_workers.store(static_cast<int>(m_threads.size()), std::memory_order_release);
        }
    }

    void Run(int64_t count, int64_t minBand, const BandBody& body)
    {
        if (count <= 0) return;
        minBand = std::max<int64_t>(minBand, 1);
        const int workers = std::min(Limit() - 1, m_workers.load(std::memory_order_acquire));
        const int64_t most = count / minBand;
        if (workers <= 0 || most < 2 || t_inBand) {
            RunInline(body, 0, count);
            return;
        }
        // A few bands a thread, so threads slowed by others on a shared
        // machine hand work to the rest.
        const int64_t bands = std::min<int64_t>(most, int64_t{workers + 1} * 4);
        const int64_t size = (count + bands - 1) / bands;

        Job job;
        job.body = &body;
        job.count = count;
        job.bandSize = size;
        job.bands = (count + size - 1) / size;

        // Offer the job to idle workers; each offer counts as a worker on the
        // job until it is taken back.
        int offered[kMaxWorkers];
        int offers = 0;
        for (int k = 0; k < m_workers.load(std::memory_order_acquire) && offers < workers; ++k) {
            Job* idle = nullptr;
            job.workers.fetch_add(1, std::memory_order_relaxed);
            if (m_slots[k].job.compare_exchange_strong(idle, &job, std::memory_order_seq_cst))
                offered[offers++] = k;
            else
                job.workers.fetch_sub(1, std::memory_order_relaxed);
        }
        if (offers > 0 && m_sleepers.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.notify_all();
        }
        WorkOn(job);
        // Offers not taken up by now are not needed.
        for (int i = 0; i < offers; ++i) {
            Job* mine = &job;
            if (m_slots[offered[i]].job.compare_exchange_strong(mine, nullptr, std::memory_order_seq_cst))
                job.workers.fetch_sub(1, std::memory_order_relaxed);
        }
        // Workers still on their last band: a band is short, so wait for
        // them without sleeping, giving the processor away only when it
        // takes long (a worker preempted on a busy machine).
        for (int i = 0; !job.Finished(); ++i) {
            if (i < kSpins)
                CpuRelax();
            else
                std::this_thread::yield();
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
        std::atomic<int> workers{0};   // offers out and workers on the job; a worker's last touch is leaving

        bool Finished() const
        {
            return done.load(std::memory_order_acquire) == bands && workers.load(std::memory_order_acquire) == 0;
        }
    };

    // A worker's slot: null when idle, a job offered to it, or kTaken while
    // it works on one.
    struct alignas(64) Slot {
        std::atomic<Job*> job{nullptr};
    };

    WorkerPool() : m_cores(MachineCores()), m_slots(new Slot[kMaxWorkers]) {}

    static Job* Taken() { return reinterpret_cast<Job*>(alignof(Job)); }

    static void RunInline(const BandBody& body, int64_t first, int64_t last)
    {
        const bool outer = t_inBand;
        t_inBand = true;
        body(first, last);
        t_inBand = outer;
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

    // The job offered in `slot`, taken up; null when there is none.
    static Job* TakeUp(Slot& slot)
    {
        Job* job = slot.job.load(std::memory_order_acquire);
        if (!job || job == Taken()) return nullptr;
        return slot.job.compare_exchange_strong(job, Taken(), std::memory_order_seq_cst) ? job : nullptr;
    }

    void WorkerLoop(Slot& slot)
    {
        for (;;) {
            if (Job* job = TakeUp(slot)) {
                WorkOn(*job);
                // Free for the next offer first; leaving is the last touch of
                // the job, whose call may return right after.
                slot.job.store(nullptr, std::memory_order_seq_cst);
                job->workers.fetch_sub(1, std::memory_order_release);
                continue;
            }
            // A frame makes several splits in a row, and a stream of frames
            // one after another: a worker woken from sleep comes late (tens of
            // microseconds, more in a virtual machine), so it looks out for
            // the next offer a while before it sleeps.
            const auto until = std::chrono::steady_clock::now() + kWatch;
            for (int i = 0; !slot.job.load(std::memory_order_acquire) && !m_stop.load(std::memory_order_relaxed); ++i) {
                CpuRelax();
                if (i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
            }
            if (slot.job.load(std::memory_order_acquire)) continue;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            m_wake.wait(lock, [&] {
                return m_stop.load(std::memory_order_seq_cst) || slot.job.load(std::memory_order_seq_cst);
            });
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            if (m_stop.load(std::memory_order_relaxed)) return;
        }
    }

    static constexpr int kMaxWorkers = 255;
    static constexpr int kSpins = 4000;
    static constexpr std::chrono::microseconds kWatch{500};

    const int m_cores;
    std::atomic<int> m_hostCap{0};
    std::atomic<int> m_coreOverride{0};

    std::unique_ptr<Slot[]> m_slots;
    std::atomic<int> m_workers{0};  // threads started, each on slot m_slots[k]
    std::atomic<int> m_sleepers{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;  // guards m_threads, and the sleep of workers
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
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
