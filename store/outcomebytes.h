#ifndef CARTOLLE_STORE_OUTCOMEBYTES_H
#define CARTOLLE_STORE_OUTCOMEBYTES_H

#include "crawl/pageoutcome.h"

#include <QByteArray>

// An outcome as the store keeps it, for a row and for a page: what the
// store reads back (its kind, status, reason, content type, location,
// failure, canonical addresses and Last-Modified), in QDataStream's format
// of Qt 6.4. The date is kept in milliseconds, not as text: a few bytes and
// no formatting, for an outcome written once or twice a page.
QByteArray outcomeBytes(const PageOutcome &outcome);
// Reads what outcomeBytes wrote into the same fields; false for bytes of
// another format, or cut short.
bool outcomeOf(const QByteArray &bytes, PageOutcome *outcome);

#endif
