#ifndef CARTOLLE_BENCH_CHILDRUN_H
#define CARTOLLE_BENCH_CHILDRUN_H

#include <QString>
#include <QStringList>

// A program the benchmark ran as its child, with the child's own peak
// resident memory.
struct ChildRun
{
    QString problem;   // empty when the child ran and was waited for
    int exitCode = -1; // -1 when it ended by a signal
    qint64 nanoseconds = 0;
    long peakKb = 0;   // VmHWM of the child as it exits
};

// Runs program with arguments, its standard output and error sent to
// outputFile (or /dev/null), and kills it after timeoutMs.
ChildRun runChild(const QString &program, const QStringList &arguments, const QString &outputFile,
                  int timeoutMs);

// This program's own file, for starting it again as a child.
QString selfPath();

#endif
