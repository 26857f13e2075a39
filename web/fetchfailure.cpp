#include "web/fetchfailure.h"

QString fetchFailureText(FetchFailure failure)
{
    switch (failure) {
    case FetchFailure::None:
        return QString();
    case FetchFailure::HostNotFound:
        return QStringLiteral("Host not found");
    case FetchFailure::ConnectionRefused:
        return QStringLiteral("Connection refused");
    case FetchFailure::TimedOut:
        return QStringLiteral("No answer within 25 seconds");
    case FetchFailure::CertificateUntrusted:
        return QStringLiteral("Certificate not trusted");
    case FetchFailure::AnswerCut:
        return QStringLiteral("Answer cut at 15 MiB");
    case FetchFailure::ClosedEarly:
        return QStringLiteral("Connection closed before any status line");
    case FetchFailure::NetworkError:
        break;
    }
    return QStringLiteral("Network error");
}
