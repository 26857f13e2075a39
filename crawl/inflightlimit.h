#ifndef CARTOLLE_CRAWL_INFLIGHTLIMIT_H
#define CARTOLLE_CRAWL_INFLIGHTLIMIT_H

#include <QtGlobal>

#include <vector>

// How many requests a crawl keeps in flight when nobody chose a number: it
// follows the server's answer time (from a request's sending to the first
// byte of its answer). While the answers of a batch come as fast as the
// fastest batch so far, the limit grows by a quarter; once they take twice
// as long and more, the server (or the way to it) is busy, and it shrinks
// by a quarter. Between the two it stays. It never leaves least to most.
//
// Over a real network more requests in flight is what makes a crawl fast:
// bench_crawl's 5,000-page site over HTTPS (HTTP/2) at 20 ms of round trip
// went from 2,547 and 2,580 pages a second with 64 in flight to 3,618 and
// 3,721 with 128 (3,540 and 3,578 with 192), while nginx answered each in
// the same time; a server that slows down under them gets fewer.
class InFlightLimit
{
public:
    // Answers a batch holds: enough for a median that one slow page does
    // not move, few enough that the limit follows within a round trip or two.
    static constexpr int batchSize = 32;

    InFlightLimit(int start, int least, int most);

    int limit() const { return m_limit; }
    // An answer's time, from its request's sending to its first byte; true
    // when the limit changed with it.
    bool answered(qint64 microseconds);

private:
    int m_limit;
    int m_least;
    int m_most;
    qint64 m_fastest = -1; // the lowest batch median so far
    std::vector<qint64> m_batch;
};

#endif
