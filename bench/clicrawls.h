#ifndef CARTOLLE_BENCH_CLICRAWLS_H
#define CARTOLLE_BENCH_CLICRAWLS_H

#include <QVector>

// What bench_crawl measures of cartolle-cli, next to wget -r --delete-after
// crawling the same generated site in the same run.
struct CliBenchOptions
{
    // The round trips the wget comparison and the HTTPS crawls run at; 0 is
    // plain loopback. Empty: neither runs.
    QVector<int> roundTripsMs;
    int pageCount = 1000;
    int rounds = 1;
    // The pages of the site the scale run crawls; 0: no scale run.
    int scalePages = 0;
    // The pages of the sites a crawl with --store is measured on: a first
    // crawl next to one without the store, then a refresh with nothing
    // changed. Empty: none.
    QVector<int> refreshPages;
};

// Prints the tables; 0 when every crawl ran and found the site it should
// have, otherwise 1.
int runCliBenchmarks(const CliBenchOptions &options);

#endif
