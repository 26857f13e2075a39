#include "support/netns.h"

// Empty when CARTOLLE_IN_NETNS is "1"; otherwise CARTOLLE_NETNS_PROBLEM, or a default reason when
// that is empty.
QString networkNamespaceProblem()
{
    if (qEnvironmentVariable("CARTOLLE_IN_NETNS") == QLatin1String("1"))
        return QString();
    const QString reason = qEnvironmentVariable("CARTOLLE_NETNS_PROBLEM");
    return reason.isEmpty() ? QStringLiteral("not started through tests/run-in-netns.sh") : reason;
}
