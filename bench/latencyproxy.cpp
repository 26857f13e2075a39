#include "latencyproxy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t readSize = 64 * 1024;
// A side is read no further while this much from it is on its way.
constexpr size_t maxInFlight = 4 * 1024 * 1024;
// Connections held at once; more wait in the listen queue.
constexpr size_t maxRelays = 512;
// New connections taken a turn, so a burst cannot starve the others.
constexpr int acceptsPerTurn = 64;

struct Chunk
{
    Clock::time_point due;
    std::string bytes; // empty for the end of the stream
};

// One direction of a relayed connection.
struct Flow
{
    int from = -1;
    int to = -1;
    std::deque<Chunk> inFlight;
    size_t inFlightBytes = 0;
    std::string ready;      // arrived, not yet taken by the receiving socket
    bool readEnded = false; // nothing more comes from `from`
    bool endArrived = false;
    bool shutDown = false;  // the end has been passed on to `to`

    bool wantsToRead() const { return !readEnded && inFlightBytes < maxInFlight; }
};

struct Relay
{
    int client = -1;
    int server = -1;
    Clock::time_point opensAt; // the round trip a new connection waits
    Flow up;                   // client to server
    Flow down;                 // server to client
    bool broken = false;

    bool finished() const { return broken || (up.shutDown && down.shutDown); }
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Small chunks go out at once: Nagle's wait would add its own delay.
void sendAtOnce(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Moves what has arrived by now to `ready` and writes as much of it as the
// receiving socket takes; passes the end on once everything before it is out.
void deliver(Flow &flow, Clock::time_point now, bool &broken)
{
    while (!flow.inFlight.empty() && flow.inFlight.front().due <= now) {
        Chunk &chunk = flow.inFlight.front();
        if (chunk.bytes.empty())
            flow.endArrived = true;
        flow.inFlightBytes -= chunk.bytes.size();
        flow.ready += chunk.bytes;
        flow.inFlight.pop_front();
    }
    while (!flow.ready.empty()) {
        const ssize_t sent = ::send(flow.to, flow.ready.data(), flow.ready.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            flow.ready.erase(0, size_t(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return; // the next turn tries again
        broken = true; // the receiver is gone: so is the connection
        return;
    }
    if (flow.endArrived && !flow.shutDown) {
        ::shutdown(flow.to, SHUT_WR);
        flow.shutDown = true;
    }
}

// Reads one chunk from the flow's sender and sends it on its way.
void receive(Flow &flow, Clock::time_point now, Clock::time_point opensAt, std::chrono::microseconds half)
{
    char buffer[readSize];
    const ssize_t got = ::recv(flow.from, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Bytes cannot leave before the connection is open, nor overtake earlier ones.
    Clock::time_point due = std::max(now, opensAt) + half;
    if (!flow.inFlight.empty())
        due = std::max(due, flow.inFlight.back().due);
    if (got <= 0) {
        // The end of the stream, or a reset: either way the other side hears
        // that this one is done, half a round trip later.
        flow.readEnded = true;
        flow.inFlight.push_back(Chunk{due, std::string()});
        return;
    }
    flow.inFlightBytes += size_t(got);
    flow.inFlight.push_back(Chunk{due, std::string(buffer, size_t(got))});
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    // On loopback a connection is made at once, or refused at once.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    sendAtOnce(fd);
    return fd;
}

} // namespace

LatencyProxy::~LatencyProxy()
{
    stop();
}

QString LatencyProxy::start(quint16 listenPort, quint16 targetPort, int rttMs, int lifetimeMs)
{
    stop();
    m_target = targetPort;
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) < 0)
        return QStringLiteral("the proxy cannot make a pipe: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const sockaddr_in address = loopback(listenPort);
    if (m_listener < 0 || ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0
        || ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0
        || ::listen(m_listener, 1024) < 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        stop();
        return QStringLiteral("the proxy cannot listen on 127.0.0.1:%1: %2").arg(listenPort).arg(why);
    }
    m_thread = std::thread([this, rttMs, lifetimeMs] { run(rttMs, lifetimeMs); });
    return QString();
}

void LatencyProxy::stop()
{
    if (m_thread.joinable()) {
        const char byte = 0;
        if (::write(m_wake[1], &byte, 1) < 0) {
            // The pipe is full or gone: the relay is stopping already.
        }
        m_thread.join();
    }
    closeFd(m_listener);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

void LatencyProxy::run(int rttMs, int lifetimeMs)
{
    const auto half = std::chrono::microseconds(qint64(rttMs) * 500);
    const auto roundTrip = std::chrono::milliseconds(rttMs);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(lifetimeMs);
    std::vector<std::unique_ptr<Relay>> relays;
    std::vector<pollfd> polled;
    // For each polled socket after the first two: its relay, and whether it is the client's.
    std::vector<std::pair<Relay *, bool>> owners;

    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        Clock::time_point wake = end;
        for (const std::unique_ptr<Relay> &relay : relays) {
            deliver(relay->up, now, relay->broken);
            deliver(relay->down, now, relay->broken);
            for (const Flow *flow : {&relay->up, &relay->down}) {
                if (!flow->inFlight.empty())
                    wake = std::min(wake, flow->inFlight.front().due);
            }
        }
        relays.erase(std::remove_if(relays.begin(), relays.end(),
                                    [](std::unique_ptr<Relay> &relay) {
                                        if (!relay->finished())
                                            return false;
                                        closeFd(relay->client);
                                        closeFd(relay->server);
                                        return true;
                                    }),
                     relays.end());

        polled.clear();
        owners.clear();
        polled.push_back(pollfd{m_wake[0], POLLIN, 0});
        polled.push_back(pollfd{relays.size() < maxRelays ? m_listener : -1, POLLIN, 0});
        for (const std::unique_ptr<Relay> &relay : relays) {
            for (const bool client : {true, false}) {
                const Flow &reading = client ? relay->up : relay->down;
                const Flow &writing = client ? relay->down : relay->up;
                const short events =
                    short((reading.wantsToRead() ? POLLIN : 0) | (writing.ready.empty() ? 0 : POLLOUT));
                // A socket with nothing to wait for stays out, or its hang-up would wake the loop for nothing.
                polled.push_back(pollfd{events != 0 ? (client ? relay->client : relay->server) : -1, events, 0});
                owners.emplace_back(relay.get(), client);
            }
        }
        const auto wait = std::max(Clock::duration::zero(), wake - now);
        const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
        if (::ppoll(polled.data(), polled.size(), &timeout, nullptr) < 0 && errno != EINTR)
            break;
        if (polled[0].revents != 0)
            break; // told to stop
        now = Clock::now();

        for (size_t i = 2; i < polled.size(); ++i) {
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Relay *relay = owners[i - 2].first;
            Flow &reading = owners[i - 2].second ? relay->up : relay->down;
            if (reading.wantsToRead())
                receive(reading, now, relay->opensAt, half);
        }
        if (polled[1].revents & POLLIN) {
            for (int taken = 0; taken < acceptsPerTurn && relays.size() < maxRelays; ++taken) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client < 0)
                    break;
                const int server = connectTo(m_target);
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                sendAtOnce(client);
                auto relay = std::make_unique<Relay>();
                relay->client = client;
                relay->server = server;
                relay->opensAt = now + roundTrip;
                relay->up.from = client;
                relay->up.to = server;
                relay->down.from = server;
                relay->down.to = client;
                relays.push_back(std::move(relay));
            }
        }
    }
    for (std::unique_ptr<Relay> &relay : relays) {
        closeFd(relay->client);
        closeFd(relay->server);
    }
}
