/*
 * Formats timings and sizes as fixed-decimal text and prints padded table rows and rules, all
 * through one shared standard-output stream.
 */
#include "figures.h"

QTextStream &out()
{
    // A function-local static, so every caller writes through the same stream, built on first use.
    static QTextStream stream(stdout);
    return stream;
}

double seconds(qint64 nanoseconds)
{
    return nanoseconds / 1e9;
}

double perSecond(double count, qint64 nanoseconds)
{
    // Zero or negative time yields 0 instead of dividing by zero.
    return nanoseconds > 0 ? count / seconds(nanoseconds) : 0;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString mb(long kilobytes)
{
    // For example, 1536 kilobytes gives "1.5".
    return fixed(kilobytes / 1024.0, 1);
}

QString cell(const QString &text, int width)
{
    return text.rightJustified(width);
}

void printRow(const QStringList &cells, const QVector<int> &widths, int leftColumns)
{
    QStringList padded;
    for (int i = 0; i < cells.size(); ++i) {
        const QString &text = cells.at(i);
        // The widths list needs an entry for each cell; longer text is not cut.
        padded.append(i < leftColumns ? text.leftJustified(widths.at(i)) : text.rightJustified(widths.at(i)));
    }
    out() << "  " << padded.join(QStringLiteral(" | ")) << Qt::endl;
}

void printRule(const QVector<int> &widths)
{
    QStringList dashes;
    for (int width : widths)
        dashes.append(QString(width, QLatin1Char('-')));
    // "-+-" is as wide as the " | " between cells, so the rule lines up under the rows.
    out() << "  " << dashes.join(QStringLiteral("-+-")) << Qt::endl;
}
