#include "crawl/crawlrules.h"

#include <QUrl>
#include <QtNumeric>

#include <algorithm>
#include <cctype>

namespace {
// The priority step and its floor are one constant.
constexpr double priorityStep = 0.02;

QString priorityText(double value)
{
    // Six significant digits hide the drift that repeated subtraction of 0.02 builds up, so 1 -
    // 0.02 shows as "0.98" and 1 as "1".
    return QString::number(value, 'g', 6);
}
}

QStringList priorityChoices()
{
    QStringList choices;
    double value = 1.0;
    // Fifty steps of 0.02 from 1 end at 0.02.
    for (int i = 0; i < 50; ++i) {
        choices.append(priorityText(value));
        value -= priorityStep;
    }
    return choices;
}

QString progressText(int rowCount, quint32 crawlCursor)
{
    // Extended precision, in this order, then truncated: 3 of 8 is 37, 4 of 6 is 66.
    const long double share = static_cast<long double>(crawlCursor) / rowCount * 100;
    const auto percent = static_cast<qulonglong>(share);
    return QStringLiteral("Extracted ") + QString::number(rowCount) + QStringLiteral(" URLs, ")
        + QString::number(percent) + QStringLiteral("% please wait...");
}

QString childDepth(const QString &parentDepth)
{
    // An unparsable depth reads as 0, so "abc" gives "1".
    const int depth = parentDepth.toInt(nullptr, 10);
    // Widening to qint64 keeps the largest int from wrapping: 2147483647 gives "2147483648".
    return QString::number(qint64(depth) + 1);
}

QString childPriority(const QString &parentPriority)
{
    bool ok = false;
    double parent = parentPriority.toDouble(&ok);
    // NaN or infinity reads as 0 too, which the floor below turns into 0.02.
    if (!ok || !qIsFinite(parent))
        parent = 0;
    double value = parent - priorityStep;
    // The floor: "0.03" gives 0.01, which is raised to "0.02"; "1" gives "0.98".
    if (value < priorityStep)
        value = priorityStep;
    return priorityText(value);
}

namespace {

// RFC 3986 reg-name: unreserved, pct-encoded and sub-delims characters.
bool isRegNameCharacter(QChar c)
{
    // Only lower-case letters pass, because the name is lowered before this check.
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return true;
    return QStringView(u"-._~%!$&'()*+,;=").contains(c);
}

bool isIpv6Literal(QStringView host)
{
    if (host.size() < 3 || !host.startsWith(QLatin1Char('[')) || !host.endsWith(QLatin1Char(']')))
        return false;
    for (QChar c : host.mid(1, host.size() - 2)) {
        // toLatin1 gives 0 for a character outside Latin-1, and isxdigit rejects it.
        if (!isxdigit(c.toLatin1()) && c != QLatin1Char(':') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

bool isPort(QStringView text)
{
    // Five digits at most, and digits only, so a sign or a space fails; "0" and "65536" fail the
    // range.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

} // namespace

StartHost normaliseTypedHost(const QString &typed)
{
    StartHost start;
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        start.problem = QStringLiteral("Type a host name first");
        return start;
    }
    // Built from the trimmed text before anything is cut, so the message quotes what was typed.
    const QString notAHost = QStringLiteral("\"%1\" is not a host name").arg(text);

    const QLatin1String https("https://");
    const QLatin1String http("http://");
    if (text.startsWith(https, Qt::CaseInsensitive)) {
        start.secure = true;
        text.remove(0, https.size());
    } else if (text.startsWith(http, Qt::CaseInsensitive)) {
        text.remove(0, http.size());
    }
    // The address may go on with a path, a query or a fragment: only the host counts.
    for (QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        // Each mark cuts at its first place in what is left: "a.org?x/y" becomes "a.org?x", then
        // "a.org".
        const qsizetype at = text.indexOf(end);
        if (at >= 0)
            text.truncate(at);
    }

    // Host names are case-blind; the port, if any, stays as typed.
    QString name = text;
    QString port;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // A bracketed literal such as "[::1]" has colons but no port; "[::1]:8080" splits at its last
    // colon.
    if (colon >= 0 && !text.endsWith(QLatin1Char(']'))) {
        name = text.left(colon);
        port = text.mid(colon + 1);
        if (!isPort(port)) {
            start.problem = notAHost;
            return start;
        }
    }

    bool literal = isIpv6Literal(name);
    if (!literal) {
        // An empty ACE form means Qt could not encode the name, which is treated as no host.
        const QByteArray ace = QUrl::toAce(name);
        name = QString::fromLatin1(ace).toLower();
        if (ace.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isRegNameCharacter)) {
            start.problem = notAHost;
            return start;
        }
    } else {
        name = name.toLower();
    }

    const QString authority = port.isEmpty() ? name : name + QLatin1Char(':') + port;
    const QLatin1String www("www.");
    start.host = authority.startsWith(www) && authority.size() > www.size() ? authority.mid(www.size()) : authority;
    if (start.host.startsWith(QLatin1Char('.')) || start.host.startsWith(QLatin1Char(':'))) {
        start.problem = notAHost;
        start.host.clear();
        return start;
    }
    start.startAddress = (start.secure ? QLatin1String("https://") : QLatin1String("http://")) + authority
        + QLatin1Char('/');
    return start;
}
