#pragma once

// The one progress box of the program's long tasks (exports, imports, utilities, mail batches):
// a window-modal box over the window the task runs from, with its bar and "Cancelar". It shows
// once the task has lasted a moment, and it is never over a message or a window: the message
// box and `showModal` put every progress box away before they show (a task that goes on after a
// question brings its box back at its next step), and the box goes with its task.
//
//     BatchProgress progress(this, QStringLiteral("Exportando datos..."));
//     exportData(..., progress.callback<qint64>());   // false once "Cancelar" was pressed

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ravelmon {

// The box itself ("ProgresoLote"); "Cancelar", Escape and the close box all cancel the task.
class ProgressBox : public QDialog {
    Q_OBJECT
public:
    ProgressBox(QWidget *owner, const QString &title);
    QLabel *label() const { return label_; }
    QProgressBar *bar() const { return bar_; }
    QPushButton *cancelButton() const { return cancel_; }
    bool cancelled() const { return cancelled_; }

protected:
    void reject() override;
    void showEvent(QShowEvent *e) override;

private:
    QLabel *label_;
    QProgressBar *bar_;
    QPushButton *cancel_;
    bool cancelled_ = false;
};

class BatchProgress {
public:
    // How the bar reads: the share done, or "label (n de m)" for a batch of documents.
    enum class Shows { Percent, Count };
    BatchProgress(QWidget *owner, QString label, QString title = QStringLiteral("RAVELMON"), Shows shows = Shows::Percent);
    ~BatchProgress();
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // Told before each step with how much is done of how much; false once the user cancelled.
    bool step(qint64 done, qint64 total);
    template <typename N = int>
    std::function<bool(N, N)> callback()
    {
        return [this](N done, N total) { return step(qint64(done), qint64(total)); };
    }
    // The box goes now, before what ends the task is said; a later step brings a new one.
    void finish();
    bool cancelled() const { return cancelled_; }
    // The box while it exists.
    ProgressBox *box() const { return box_; }
    // How long the task runs before the box shows (half a second unless set).
    void setShowAfter(int ms);

private:
    QPointer<QWidget> owner_;
    QString label_, title_;
    Shows shows_;
    QPointer<ProgressBox> box_;
    QElapsedTimer started_, drawn_;
    int showAfterMs_ = 500;
    bool cancelled_ = false;
};

// Hides every progress box in sight, so the message or window about to show is the one the
// user is in. The message box and `showModal` call it.
void putProgressAway();

// A batch's progress as a function, for logic that takes one: called before each item with how
// many are done and how many there are; false once "Cancelar" was pressed. A call with done
// equal to total closes the box; a batch starting again at 0 starts afresh.
std::function<bool(int done, int total)> batchProgress(QWidget *parent, const QString &label);

// How long a task runs before its box shows (half a second); while one lives, the given time,
// so a test sees the boxes of quick tasks.
class ProgressDelayOverride {
public:
    explicit ProgressDelayOverride(int ms);
    ~ProgressDelayOverride();
    ProgressDelayOverride(const ProgressDelayOverride &) = delete;
    ProgressDelayOverride &operator=(const ProgressDelayOverride &) = delete;

private:
    int previous_;
};

} // namespace ravelmon
