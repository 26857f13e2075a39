#ifndef CARTOLLE_WEB_FETCHFAILURE_H
#define CARTOLLE_WEB_FETCHFAILURE_H

#include <QString>

// Why a fetch ended without an answer the crawl can use.
enum class FetchFailure {
    None,
    HostNotFound,
    ConnectionRefused,
    TimedOut,
    CertificateUntrusted,
    AnswerCut,    // the answer passed the answer limit and was cut there
    ClosedEarly,  // the connection closed before any status line
    NetworkError, // anything else the socket reported
};

// The failure in plain words, for a tooltip or a status line.
QString fetchFailureText(FetchFailure failure);

#endif
