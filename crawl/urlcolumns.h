#ifndef CARTOLLE_CRAWL_URLCOLUMNS_H
#define CARTOLLE_CRAWL_URLCOLUMNS_H

#include <Qt>

// The four text columns of the URL table.
enum UrlColumn : int {
    UrlColumn = 0,
    DepthColumn = 1,
    PriorityColumn = 2,
    FrequencyColumn = 3,
    UrlColumnCount = 4,
};

// Item data of a row's Url cell beyond its text: the outcome of the row's
// fetch (a PageOutcome), absent while the row has not been fetched.
inline constexpr int OutcomeRole = Qt::UserRole + 1;

#endif
