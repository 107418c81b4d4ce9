#include "terminal.h"

#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace ravelmon {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    EchoOff()
    {
#ifdef Q_OS_WIN
        handle_ = GetStdHandle(STD_INPUT_HANDLE);
        if (GetConsoleMode(handle_, &mode_))
            on_ = SetConsoleMode(handle_, mode_ & ~ENABLE_ECHO_INPUT);
#else
        if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios t = saved_;
            t.c_lflag &= ~tcflag_t(ECHO);
            t.c_lflag |= ECHONL;
            on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) == 0;
        }
#endif
    }
    ~EchoOff()
    {
        if (!on_)
            return;
#ifdef Q_OS_WIN
        SetConsoleMode(handle_, mode_);
        std::fputc('\n', stderr);
#else
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    bool on_ = false;
#ifdef Q_OS_WIN
    HANDLE handle_ = nullptr;
    DWORD mode_ = 0;
#else
    termios saved_{};
#endif
};

QString readLine(bool *ok)
{
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (ok)
        *ok = any;
    return QString::fromStdString(line);
}

} // namespace

bool stdinIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

QString readShownLine(const QString &prompt, bool *ok)
{
    if (stdinIsTerminal()) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    return readLine(ok);
}

QString readSecretLine(const QString &prompt, bool *ok)
{
    if (!stdinIsTerminal())
        return readLine(ok);
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    EchoOff quiet;
    return readLine(ok);
}

} // namespace ravelmon
