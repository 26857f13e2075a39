/*
 * Turns each FetchFailure into a short English sentence. None gives an empty string. NetworkError,
 * and any value outside the listed cases, falls through to "Network error".
 */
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
        // This is fixed text matching CWebSocket::defaultTimeLimit of 25000 ms. A limit set with
        // setTimeLimit does not change it.
        return QStringLiteral("No answer within 25 seconds");
    case FetchFailure::CertificateUntrusted:
        return QStringLiteral("Certificate not trusted");
    case FetchFailure::AnswerCut:
        // This is fixed text matching defaultAnswerLimit, 15 * 1024 * 1024 bytes. A limit set with
        // setAnswerLimit does not change it.
        return QStringLiteral("Answer cut at 15 MiB");
    case FetchFailure::ClosedEarly:
        return QStringLiteral("Connection closed before any status line");
    case FetchFailure::TlsFailed:
        return QStringLiteral("TLS handshake failed");
    case FetchFailure::NotHttp:
        return QStringLiteral("Not an HTTP answer");
    case FetchFailure::AnswerShort:
        return QStringLiteral("Answer shorter than announced");
    case FetchFailure::BrokenChunks:
        return QStringLiteral("Broken chunked encoding");
    case FetchFailure::BadContentCoding:
        return QStringLiteral("Content coding could not be undone");
    case FetchFailure::StreamReset:
        return QStringLiteral("Stream reset by the server");
    case FetchFailure::HeaderTooLarge:
        return QStringLiteral("Header lines too large");
    case FetchFailure::ProxyFailed:
        return QStringLiteral("Proxy not reachable");
    case FetchFailure::BadAddress:
        return QStringLiteral("Address cannot be requested");
    // This breaks out to the shared return below, which also catches values without a case here.
    case FetchFailure::NetworkError:
        break;
    }
    return QStringLiteral("Network error");
}
