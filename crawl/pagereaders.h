#ifndef CARTOLLE_CRAWL_PAGEREADERS_H
#define CARTOLLE_CRAWL_PAGEREADERS_H

#include "crawl/linkextractor.h"
#include "web/fetchfailure.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Reads the pages a crawl fetches (readPage) on threads of their own, as
// they arrive. Reading a page is a function of its bytes and the link rules
// alone, and on a real site most of a crawl's work: the crawl's thread goes
// on fetching and applying pages meanwhile, in table order as ever, and
// takes each reading when it is done. The answer's bytes are shared, not
// copied. Readings are handed over through this object's own lock, so
// nothing of the crawl is touched off its thread.
class PageReaders
{
public:
    // A page to read, and which fetch it belongs to.
    struct Job
    {
        size_t place = 0;
        quint64 serial = 0;
        QByteArray answer;
        LinkRules rules;
        FetchFailure cut = FetchFailure::None;
        // Whether a page's textFingerprint is taken too, for a crawl store.
        bool withTextFingerprint = false;
    };
    struct Reading
    {
        size_t place = 0;
        quint64 serial = 0;
        QString filterText; // the include text it was read with
        PageReading page;
    };

    // Answers smaller than this are read more cheaply where they arrive
    // than handed over: measured on pages of 0.7 KB (a crawl 19 % slower
    // handed over) and of 100 KB (1.7 times faster).
    static constexpr qsizetype smallestSent = 16 * 1024;

    // Reads on up to `threads` threads, started as pages come. `readingsWaiting`
    // is called on a reader's thread when a reading is done and none was
    // waiting to be taken: it must only ask the crawl's thread to take them.
    PageReaders(int threads, std::function<void()> readingsWaiting);
    // Waits for the pages being read; those not begun are not read.
    ~PageReaders();
    PageReaders(const PageReaders &) = delete;
    PageReaders &operator=(const PageReaders &) = delete;

    void read(Job job);
    // The readings done since the last call, in the order they were done.
    std::vector<Reading> takeReadings();

private:
    void run();

    const int m_maxThreads;
    const std::function<void()> m_readingsWaiting;
    std::mutex m_mutex;
    std::condition_variable m_jobsWaiting;
    std::deque<Job> m_jobs;
    std::vector<Reading> m_done;
    int m_idle = 0; // threads waiting for a job
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

#endif
