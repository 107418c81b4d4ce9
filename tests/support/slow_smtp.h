#pragma once

// An SMTP server on a free loopback port that takes every mail, one connection after another,
// and answers the end of each mail only after a while, as a slow server does: a test has time
// to act while the program waits for it. It counts the mails it took.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace ravelmon::test {

class SlowSmtp {
public:
    explicit SlowSmtp(int holdMs) : holdMs_(holdMs)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int c; (c = ::accept(listener_, nullptr, nullptr)) >= 0;)
                serve(c);
        });
    }
    ~SlowSmtp()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    int taken() const { return taken_; }

private:
    void serve(int c)
    {
        const auto say = [c](const char *line) { (void)!::write(c, line, strlen(line)); };
        say("220 lento ESMTP\r\n");
        QByteArray pending;
        bool inData = false;
        char buf[4096];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
            pending.append(buf, n);
            for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0;) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
                        ++taken_;
                        say("250 OK\r\n");
                    }
                    continue;
                }
                const QByteArray verb = line.left(4).toUpper();
                if (verb == "EHLO" || verb == "HELO")
                    say("250 lento\r\n");
                else if (verb == "DATA") {
                    say("354 adelante\r\n");
                    inData = true;
                } else if (verb == "QUIT") {
                    say("221 adios\r\n");
                } else
                    say("250 OK\r\n");
            }
        }
        ::close(c);
    }

    int holdMs_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> taken_{0};
    std::thread thread_;
};

} // namespace ravelmon::test
