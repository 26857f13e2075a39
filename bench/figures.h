#ifndef CARTOLLE_BENCH_FIGURES_H
#define CARTOLLE_BENCH_FIGURES_H

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

// How bench_crawl prints: standard output, numbers in fixed columns.
QTextStream &out();

double seconds(qint64 nanoseconds);
double perSecond(double count, qint64 nanoseconds);
QString fixed(double value, int decimals);
// Kilobytes as megabytes with one decimal.
QString mb(long kilobytes);
QString cell(const QString &text, int width);

// One line of a table: the first leftColumns left-aligned, the others right-aligned.
void printRow(const QStringList &cells, const QVector<int> &widths, int leftColumns = 1);
void printRule(const QVector<int> &widths);

#endif
