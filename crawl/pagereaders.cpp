/*
 * Runs readPage on worker threads that start on demand, up to a limit. read queues a job, and it
 * starts a thread only when none is idle. Each worker reads outside the lock and appends to a done
 * list that takeReadings swaps out whole. The callback fires only when that list goes from empty
 * to non-empty, so one wake-up covers a batch.
 */
#include "crawl/pagereaders.h"

PageReaders::PageReaders(int threads, std::function<void()> readingsWaiting)
    : m_maxThreads(qMax(1, threads))
    , m_readingsWaiting(std::move(readingsWaiting))
{
}

PageReaders::~PageReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Queued jobs are dropped, so the workers stop after their current reading.
        m_jobs.clear();
    }
    m_jobsWaiting.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void PageReaders::read(Job job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // Another thread only when every one there is busy.
    if (m_idle == 0 && int(m_threads.size()) < m_maxThreads)
        m_threads.emplace_back(&PageReaders::run, this);
    else
        m_jobsWaiting.notify_one();
}

std::vector<PageReaders::Reading> PageReaders::takeReadings()
{
    std::vector<Reading> done;
    std::lock_guard<std::mutex> lock(m_mutex);
    done.swap(m_done);
    return done;
}

void PageReaders::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_jobsWaiting.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_stopping)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();

        Reading reading{job.place, job.serial, job.rules.filterText,
                        job.withTextFingerprint ? readPageWithTextFingerprint(job.answer, job.rules, job.cut)
                                                : readPage(job.answer, job.rules, job.cut)};
        job = Job(); // the answer's bytes are let go here, not under the lock

        lock.lock();
        const bool firstWaiting = m_done.empty();
        m_done.push_back(std::move(reading));
        if (firstWaiting)
            m_readingsWaiting();
    }
}
