#pragma once

#include <QString>
#include <stdexcept>

namespace ravelmon {

// A silent abandon: the operation stops and nothing more is shown (a failed test that has
// already shown its message, a question answered "No").
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "abort"; }
};

// A statement asked of a database server while this thread already waits for that server's
// answer (an event handled during the wait, such as a timer or a grid painting): refused
// quietly, since the wait is on the screen already and the statement could only queue behind it.
class ServerBusy : public Abort {
public:
    const char *what() const noexcept override { return "server busy"; }
};

// A failure worth showing to the user; windows catch it at the handler and show its text.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }
private:
    QString message_;
};

// A database statement failed; the text says what we were doing and what the driver said.
class DbError : public UserError {
public:
    using UserError::UserError;
};

// A database server could not be reached, or stopped answering within the connection's
// limits (as opposed to a statement it refused): the same work may go through once it answers.
// `reason` is the failure in a few Spanish words, without what was being done.
class ServerUnreachable : public DbError {
public:
    ServerUnreachable(const QString &message, QString reason) : DbError(message), reason_(std::move(reason)) {}
    const QString &reason() const { return reason_; }

private:
    QString reason_;
};

// The connection was lost once a save had gone out (a commit, or a write outside a
// transaction) and before its answer came back: it may be stored or not, and the user is told
// to check before repeating it.
class SaveOutcomeUnknown : public ServerUnreachable {
public:
    using ServerUnreachable::ServerUnreachable;
};

} // namespace ravelmon
