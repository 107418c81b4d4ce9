#pragma once

// What a libcurl transfer said and heard, so a failure can be told to the user in Spanish for
// what it is (server not reachable, login refused, recipient refused, no answer in time, file
// not found), with the server's own reply after it. Shared by mail and FTP.

#include <QString>
#include <curl/curl.h>

namespace ravelmon {

// libcurl's global set-up, once per process and before any handle (any thread).
void curlGlobalInit();

class NetTalk {
public:
    // Follows `handle`'s conversation: the server's replies and the verbs of the commands sent.
    // The arguments of a command are never kept (AUTH and PASS carry the credentials), except
    // the address of an SMTP RCPT, which names the recipient refused.
    void attach(CURL *handle);

    // The server's last reply line ("550 5.1.1 <x@y>: Recipient address rejected"), or empty.
    const QString &lastReply() const { return reply_; }
    // The verb of the last command sent ("RCPT", "DATA", "RETR"...).
    const QString &lastCommand() const { return command_; }

    // Why `rc` failed, in Spanish, with the server's reply where it rejected something.
    QString explain(CURLcode rc) const;
    // The encrypted connection failed on the server's certificate (or the file to check it by).
    static bool isCertificateFailure(CURLcode rc);

private:
    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self);

    QString reply_;
    QString command_;
    QString recipient_;
    bool quitting_ = false;
};

} // namespace ravelmon
