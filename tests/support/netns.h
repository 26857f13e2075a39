#ifndef CARTOLLE_TESTS_NETNS_H
#define CARTOLLE_TESTS_NETNS_H

#include <QString>
#include <QTest>

// Empty when the test runs in a private network namespace of its own (made
// by tests/run-in-netns.sh), otherwise why not.
QString networkNamespaceProblem();

// Skips a test that needs its own network namespace when there is none, or
// fails it under CI, so that CI never passes without the real thing.
#define CARTOLLE_REQUIRE_NETNS()                                                     \
    do {                                                                             \
        const QString problem_ = networkNamespaceProblem();                          \
        if (!problem_.isEmpty()) {                                                   \
            if (qgetenv("CI") == "true")                                             \
                QFAIL(qPrintable(QStringLiteral("CI needs a network namespace: ") + problem_)); \
            QSKIP(qPrintable(problem_));                                             \
        }                                                                            \
    } while (false)

#endif
