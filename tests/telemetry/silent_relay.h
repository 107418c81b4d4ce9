#pragma once

// A loopback relay for telemetry tests: it listens on 127.0.0.1 and either passes every
// byte on to a real server or, once silenced (or from the start when it has no target),
// keeps the connections open and answers nothing — a server that stopped answering. Cut, it
// drops every connection and every new one at once — a server that was killed. Resumed, it
// passes bytes again (connections made while it was silent stay dead, as a stalled server's
// do once the client has given up). Dropping answers, it passes what the client sends and
// loses what the server answers — a statement that ran while its answer never came back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/database.h"

namespace ravelmon::test {

class SilentRelay {
public:
    // targetPort 0: silent from the start.
    explicit SilentRelay(int targetPort = 0) : targetPort_(targetPort)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        silent_ = targetPort_ == 0;
        thread_ = std::thread([this] { run(); });
    }
    ~SilentRelay()
    {
        stop_ = true;
        thread_.join();
        for (auto &p : pairs_) {
            if (p.first >= 0)
                ::close(p.first);
            if (p.second >= 0)
                ::close(p.second);
        }
        ::close(listener_);
    }
    SilentRelay(const SilentRelay &) = delete;
    SilentRelay &operator=(const SilentRelay &) = delete;

    int port() const { return port_; }
    // The test server's connection `server`, reached through this relay, with limits of
    // `seconds` to connect and to answer (never the program's own, so a test ends soon).
    DbConfig through(DbConfig server, int seconds) const
    {
        server.host = QStringLiteral("127.0.0.1");
        server.port = port_;
        server.options = serverLimitOptions(seconds, seconds);
        return server;
    }
    // From now on nothing more passes, either way; the connections stay open.
    void silence() { silent_ = true; }
    // From now on every connection is dropped, those open and those that come; returns once
    // the open ones are (a test goes on against a server that is gone already).
    void cut()
    {
        cut_ = true;
        const int asked = ++cutsAsked_;
        while (cutsDone_ < asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // From now on what the client sends reaches the server, and its answers are lost.
    void dropAnswers() { dropping_ = true; }
    // The server answers again (only when it has a target).
    void resume()
    {
        cut_ = false;
        dropping_ = false;
        silent_ = targetPort_ == 0;
    }

private:
    static int connectLoopback(int port)
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    void run()
    {
        while (!stop_) {
            if (cut_) {
                const int asked = cutsAsked_;
                for (auto &p : pairs_)
                    if (p.first >= 0)
                        closePair(p.first);
                cutsDone_ = asked;
            }
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            if (!silent_)
                for (auto &p : pairs_) {
                    if (p.first < 0)
                        continue;
                    fds.push_back({p.first, POLLIN, 0});
                    if (p.second >= 0)
                        fds.push_back({p.second, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0 && cut_)
                    ::close(client);
                else if (client >= 0)
                    pairs_.push_back({client, silent_ || targetPort_ == 0 ? -1 : connectLoopback(targetPort_)});
            }
            // What came while the server went silent or was cut is never passed on.
            if (silent_ || cut_)
                continue;
            char buf[16384];
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const int from = fds[i].fd;
                int to = -1;
                bool answer = false;
                for (auto &p : pairs_) {
                    answer = answer || (p.second == from && from >= 0);
                    to = p.first == from ? p.second : p.second == from ? p.first : to;
                }
                const ssize_t n = ::read(from, buf, sizeof buf);
                if (n > 0 && answer && dropping_)
                    continue;
                if (n > 0 && to >= 0)
                    (void)!::write(to, buf, size_t(n));
                else if (n <= 0)
                    closePair(from);
            }
        }
    }

    // One side hung up: both go (the pair stays listed, closed, so indexes hold).
    void closePair(int fd)
    {
        for (auto &p : pairs_)
            if (p.first == fd || p.second == fd) {
                if (p.first >= 0)
                    ::close(p.first);
                if (p.second >= 0)
                    ::close(p.second);
                p = {-1, -1};
            }
    }

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> dropping_{false};
    std::atomic<int> cutsAsked_{0}, cutsDone_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::pair<int, int>> pairs_;
    std::thread thread_;
};

} // namespace ravelmon::test
