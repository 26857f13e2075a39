#include "crawl/crawlrules.h"

#include "web/pagerequest.h"

#include <QtNumeric>

namespace {
// The priority step and its floor are one constant.
constexpr double priorityStep = 0.02;

QString priorityText(double value)
{
    return QString::number(value, 'g', 6);
}
}

QStringList priorityChoices()
{
    QStringList choices;
    double value = 1.0;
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
    const int depth = parentDepth.toInt(nullptr, 10);
    return QString::number(qint64(depth) + 1);
}

QString childPriority(const QString &parentPriority)
{
    bool ok = false;
    double parent = parentPriority.toDouble(&ok);
    if (!ok || !qIsFinite(parent))
        parent = 0;
    double value = parent - priorityStep;
    if (value < priorityStep)
        value = priorityStep;
    return priorityText(value);
}

StartHost normaliseTypedHost(const QString &typed)
{
    StartHost start;
    QString text = typed;

    // A leading scheme and then a leading "www.", in any letter case, go first.
    const QLatin1String https("https://");
    const QLatin1String http("http://");
    if (text.startsWith(https, Qt::CaseInsensitive)) {
        start.secure = true;
        text.remove(0, https.size());
    } else if (text.startsWith(http, Qt::CaseInsensitive)) {
        text.remove(0, http.size());
    }
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.remove(0, 4);

    text = removeEvery(removeEvery(text, QStringLiteral("http://")), QStringLiteral("www."));
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        text.truncate(slash);
    start.host = text;
    return start;
}
