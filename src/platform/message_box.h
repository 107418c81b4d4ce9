#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravelmon {

enum class MsgKind { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };
enum class MsgButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

// Every message the program shows goes through this interface, so tests can script the
// answers and read what was shown.
class MessageBox {
public:
    virtual ~MessageBox() = default;

    virtual MsgResult show(const QString &text, MsgKind kind, MsgButtons buttons) = 0;
    // A one-line question ("Introduzca contraseña"); nullopt when cancelled.
    virtual std::optional<QString> askText(const QString &caption, const QString &prompt,
                                           bool password, const QString &initial = {}) = 0;

    void warning(const QString &text) { show(text, MsgKind::Warning, MsgButtons::Ok); }
    void error(const QString &text) { show(text, MsgKind::Error, MsgButtons::Ok); }
    void information(const QString &text) { show(text, MsgKind::Information, MsgButtons::Ok); }
    // A confirmation goes on only with Yes (or OK on [OK, Cancel]).
    bool confirm(const QString &text, MsgButtons buttons = MsgButtons::YesNo)
    {
        const MsgResult r = show(text, MsgKind::Confirmation, buttons);
        return r == MsgResult::Yes || (buttons == MsgButtons::OkCancel && r == MsgResult::Ok);
    }
    bool ask(const QString &text, MsgKind kind, MsgButtons buttons)
    {
        const MsgResult r = show(text, kind, buttons);
        return r == MsgResult::Yes || (buttons == MsgButtons::OkCancel && r == MsgResult::Ok);
    }

    // A text too long for a box (a list of hundreds of machines would be a box taller than the
    // screen, its buttons out of reach): the program's box shows it in a view that scrolls and
    // can be copied, printed and saved.
    static bool needsScrolling(const QString &text);

    static QString captionFor(MsgKind kind);
    static QString buttonText(MsgResult button);

    // Messages waiting for the user's answer now: what runs meanwhile (the event loop of a
    // message turns) belongs to the action that shows them.
    static int waiting();
    // Runs `f` once the user's action going on has ended: the program back in the event loop it
    // was in, past the messages the action shows meanwhile. False (and `f` dropped) off the
    // interface thread or without an application: there is no action to end.
    static bool afterAction(std::function<void()> f);

    // Whether a lost server is to be told now: the first failure of an action that meets the loss
    // is, what else the action asked of the server fails with that same loss and is not. Off the
    // interface thread every failure is told.
    bool tellsLoss();

protected:
    // Held by each show and askText while its message waits for the answer.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;
    };

private:
    // Kept apart from the box, so an action's end never reaches a box that is gone.
    std::shared_ptr<bool> lossTold_ = std::make_shared<bool>(false);
};

// For tests: answers come from a queue (default: Yes / Ok); every message is recorded.
class ScriptedMessageBox : public MessageBox {
public:
    struct Shown {
        QString text;
        MsgKind kind;
        MsgButtons buttons;
    };

    MsgResult show(const QString &text, MsgKind kind, MsgButtons buttons) override;
    std::optional<QString> askText(const QString &caption, const QString &prompt, bool password,
                                   const QString &initial) override;

    void answer(MsgResult r) { answers_.push_back(r); }
    // Also shows every message through `real` (a test of the real window stack); the answers
    // stay the scripted ones. Null: scripted only.
    void alsoShowOn(MessageBox *real) { real_ = real; }
    void answerText(std::optional<QString> t) { texts_.push_back(std::move(t)); }

    const std::vector<Shown> &shown() const { return shown_; }
    QStringList texts() const;
    QString last() const { return shown_.empty() ? QString() : shown_.back().text; }
    void clear() { shown_.clear(); }
    // Called as each message shows, while the program waits for its answer: what the user
    // sees around the message.
    std::function<void(const Shown &)> onShow;

private:
    std::deque<MsgResult> answers_;
    std::deque<std::optional<QString>> texts_;
    std::vector<Shown> shown_;
    MessageBox *real_ = nullptr;
};

} // namespace ravelmon
