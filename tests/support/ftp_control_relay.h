#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QUrl>
#include <atomic>
#include <thread>

#include "platform/ftp.h"

namespace ravelmon::test {

// A loopback relay in front of the test FTP server without TLS (support/ftp_server.h), for its
// control connection (the files travel on the server's own passive ports). Every line passes, except that it
// either drops the connection when the server answers a STOR (a server stopped while the file
// was being sent: the server has just opened it), or answers the first RNTO itself with the
// refusal of a server that will not rename over an existing file.
class FtpControlRelay {
public:
    enum class Mode { CutWhileStoring, RefuseFirstRename };

    FtpControlRelay(int serverPort, Mode mode) : serverPort_(serverPort), mode_(mode)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~FtpControlRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    FtpControlRelay(const FtpControlRelay &) = delete;
    FtpControlRelay &operator=(const FtpControlRelay &) = delete;

    int port() const { return port_; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        return a;
    }

    void run()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(serverPort_);
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                relay(client, server);
            ::close(server);
            ::close(client);
        }
    }

    // One connection, line by line, until either side closes it or the relay drops it.
    void relay(int client, int server)
    {
        QByteArray fromClient, fromServer, command;
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                QByteArray &pending = i == 0 ? fromClient : fromServer;
                pending.append(buffer, n);
                qsizetype end;
                while ((end = pending.indexOf("\r\n")) >= 0) {
                    const QByteArray line = pending.left(end + 2);
                    pending.remove(0, end + 2);
                    if (i == 0) {
                        command = line.left(4).toUpper();
                        if (mode_ == Mode::RefuseFirstRename && command == "RNTO" && !refused_) {
                            refused_ = true;
                            send(client, "550 Cannot create a file when that file already exists.\r\n");
                            continue;
                        }
                        send(server, line);
                    } else {
                        if (mode_ == Mode::CutWhileStoring && command == "STOR" && line.startsWith('1'))
                            return;
                        send(client, line);
                    }
                }
            }
        }
    }

    static void send(int fd, const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n <= 0)
                return;
            done += n;
        }
    }

    int serverPort_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    bool refused_ = false;
    std::atomic_bool stop_{false};
    std::thread thread_;
};

// `account` on the test server without TLS, reached through `relay`.
inline FtpAccount throughRelay(FtpAccount account, const FtpControlRelay &relay)
{
    QUrl host(account.host);
    host.setPort(relay.port());
    account.host = host.toString();
    return account;
}

} // namespace ravelmon::test
