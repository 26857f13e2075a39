#ifndef CARTOLLE_BENCH_LATENCYPROXY_H
#define CARTOLLE_BENCH_LATENCYPROXY_H

#include <QString>

#include <thread>

// A TCP relay on 127.0.0.1 that makes loopback behave like a network with a
// round trip of rttMs: a new connection carries no byte until one round trip
// after it was accepted, and every chunk read from either side reaches the
// other half a round trip later, in order, the end of a stream included. It
// passes the bytes as they are, so TLS goes through it as well as HTTP.
//
// It runs on a thread of its own and stops when told, when the object goes,
// or by itself when its lifetime is over.
class LatencyProxy
{
public:
    LatencyProxy() = default;
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy &) = delete;
    LatencyProxy &operator=(const LatencyProxy &) = delete;

    // Listens on 127.0.0.1:listenPort and relays to 127.0.0.1:targetPort.
    // Empty on success, otherwise what went wrong.
    QString start(quint16 listenPort, quint16 targetPort, int rttMs, int lifetimeMs);
    void stop();

private:
    void run(int rttMs, int lifetimeMs);

    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // a byte in the pipe stops the relay
    quint16 m_target = 0;
    std::thread m_thread;
};

#endif
