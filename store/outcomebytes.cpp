/*
 * Turns a PageOutcome into bytes for the store and back. outcomeBytes writes a format number, then
 * the kind, status, reason, content type, location, failure, both canonical addresses and
 * Last-Modified by hand. outcomeOf reads them with a Qt 6.4 QDataStream, which expects that same
 * layout. The two functions must change together: a field added to one only, or read in another
 * order, misreads every stored outcome.
 */
#include "store/outcomebytes.h"

#include <QDataStream>
#include <QtEndian>

#include <limits>

namespace {

constexpr qint32 outcomeFormat = 1;
// A Last-Modified the outcome does not have.
constexpr qint64 noDate = std::numeric_limits<qint64>::min();

// QDataStream's way, written by hand: its stream over a buffer costs more
// than the few fields it writes. Integers are big-endian; a string is its
// length in bytes (0xFFFFFFFF for a null string) and its UTF-16, big-endian.
class OutcomeWriter
{
public:
    OutcomeWriter() { m_bytes.reserve(128); }

    void add(quint32 value)
    {
        const quint32 big = qToBigEndian(value);
        m_bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
    }
    void add(qint64 value)
    {
        const quint64 big = qToBigEndian(quint64(value));
        m_bytes.append(reinterpret_cast<const char *>(&big), sizeof big);
    }
    void add(const QString &text)
    {
        if (text.isNull()) {
            add(quint32(0xFFFFFFFF));
            return;
        }
        // The length is in bytes, two per UTF-16 unit: "OK" writes 4, then four bytes of text. An
        // empty but not null string writes just a 0 length.
        add(quint32(text.size() * 2));
        const qsizetype start = m_bytes.size();
        m_bytes.resize(start + text.size() * 2);
        qToBigEndian<char16_t>(text.utf16(), text.size(), m_bytes.data() + start);
    }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

} // namespace

QByteArray outcomeBytes(const PageOutcome &outcome)
{
    OutcomeWriter out;
    out.add(quint32(outcomeFormat));
    out.add(quint32(outcome.kind));
    out.add(quint32(outcome.status));
    out.add(outcome.reason);
    out.add(outcome.contentType);
    out.add(outcome.location);
    out.add(quint32(outcome.failure));
    out.add(outcome.canonical);
    out.add(outcome.ignoredCanonical);
    // An invalid date is written as noDate, which outcomeOf turns back into an invalid QDateTime.
    out.add(outcome.lastModified.isValid() ? outcome.lastModified.toMSecsSinceEpoch() : noDate);
    return out.take();
}

bool outcomeOf(const QByteArray &bytes, PageOutcome *outcome)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    qint32 format = 0, kind = 0, status = 0, failure = 0;
    qint64 lastModified = noDate;
    in >> format;
    if (format != outcomeFormat)
        return false;
    in >> kind >> status >> outcome->reason >> outcome->contentType >> outcome->location >> failure
        >> outcome->canonical >> outcome->ignoredCanonical >> lastModified;
    outcome->kind = PageOutcome::Kind(kind);
    outcome->status = status;
    outcome->failure = FetchFailure(failure);
    outcome->lastModified =
        lastModified == noDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(lastModified, Qt::UTC);
    // A stream cut short leaves the status not Ok, so the result is false, but the fields read so
    // far are already set.
    return in.status() == QDataStream::Ok;
}
