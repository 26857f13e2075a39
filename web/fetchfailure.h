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
    NetworkError, // anything else the connection reported
    TlsFailed,        // the TLS handshake failed for another reason than the certificate
    NotHttp,          // the server's bytes were no HTTP answer
    AnswerShort,      // the connection ended before the body its answer announced
    BrokenChunks,     // a chunked body whose framing is broken
    BadContentCoding, // a body that its content coding cannot undo
    StreamReset,      // the server reset the HTTP/2 stream
    HeaderTooLarge,   // header lines past their limit
    ProxyFailed,      // the proxy could not be reached or refused
    BadAddress,       // an address the request cannot carry
};

// The failure in plain words, for a tooltip or a status line.
QString fetchFailureText(FetchFailure failure);

#endif
