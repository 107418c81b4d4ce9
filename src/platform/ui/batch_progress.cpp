#include "batch_progress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "platform/off_thread.h"

namespace ravelmon {

namespace {

// The bar of a share runs in thousandths, so totals past an int's range still read.
const int PercentScale = 1000;
// Events are handled (the box painted, "Cancelar" read) at most this often.
const int DrawEveryMs = 30;

std::optional<int> &delayOverride()
{
    static std::optional<int> ms;
    return ms;
}

} // namespace

ProgressBox::ProgressBox(QWidget *owner, const QString &title) : QDialog(owner)
{
    setObjectName(QStringLiteral("ProgresoLote"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto *lay = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setMinimumWidth(320);
    lay->addWidget(label_);
    bar_ = new QProgressBar(this);
    lay->addWidget(bar_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(cancel_);
    lay->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ProgressBox::reject);
}

void ProgressBox::showEvent(QShowEvent *e)
{
    // The stop of the wait for an item under way (a mail being sent): it answers through it.
    answersDuringWaits(windowHandle());
    QDialog::showEvent(e);
}

void ProgressBox::reject()
{
    // The box stays until its task has stopped: the task says how it ended.
    cancelled_ = true;
    cancel_->setEnabled(false);
    label_->setText(QStringLiteral("Cancelando..."));
}

BatchProgress::BatchProgress(QWidget *owner, QString label, QString title, Shows shows)
    : owner_(owner), label_(std::move(label)), title_(std::move(title)), shows_(shows)
{
}

BatchProgress::~BatchProgress() { finish(); }

void BatchProgress::setShowAfter(int ms) { showAfterMs_ = ms; }

bool BatchProgress::step(qint64 done, qint64 total)
{
    if (box_ && box_->cancelled())
        cancelled_ = true;
    if (cancelled_)
        return false;
    if (!started_.isValid())
        started_.start();
    const int delay = delayOverride().value_or(showAfterMs_);
    if (!box_ && started_.elapsed() >= delay) {
        box_ = new ProgressBox(owner_, title_);
        box_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (!box_)
        return true;
    // Shown (again), or drawn at most every few hundredths of a second: a task of many small
    // steps is not slowed by its box.
    const bool show = !box_->isVisible();
    if (!show && drawn_.isValid() && drawn_.elapsed() < DrawEveryMs)
        return true;
    if (shows_ == Shows::Count) {
        box_->bar()->setRange(0, int(std::max<qint64>(total, 1)));
        box_->bar()->setValue(int(std::clamp<qint64>(done, 0, total)));
        box_->label()->setText(QStringLiteral("%1 (%2 de %3)").arg(label_).arg(std::min(done + 1, total)).arg(total));
    } else {
        box_->bar()->setRange(0, PercentScale);
        box_->bar()->setValue(total > 0 ? int(std::clamp<qint64>(done * PercentScale / total, 0, PercentScale)) : 0);
        box_->label()->setText(label_);
    }
    // Back after a message put it away, or shown for the first time.
    if (show)
        box_->show();
    QApplication::processEvents();
    drawn_.start();
    if (box_ && box_->cancelled())
        cancelled_ = true;
    return !cancelled_;
}

void BatchProgress::finish()
{
    delete box_.data();
    box_ = nullptr;
}

void putProgressAway()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<ProgressBox *>(w); box && box->isVisible())
            box->hide();
}

std::function<bool(int done, int total)> batchProgress(QWidget *parent, const QString &label)
{
    auto current = std::make_shared<std::unique_ptr<BatchProgress>>();
    QPointer<QWidget> owner(parent);
    return [current, owner, label](int done, int total) {
        std::unique_ptr<BatchProgress> &p = *current;
        if (done >= total) {
            p.reset();
            return true;
        }
        if (!p || done == 0) {
            p = std::make_unique<BatchProgress>(owner, label, label, BatchProgress::Shows::Count);
            // Each item of a batch may take seconds (a mail): the box shows at once.
            p->setShowAfter(0);
        }
        return p->step(done, total);
    };
}

ProgressDelayOverride::ProgressDelayOverride(int ms) : previous_(delayOverride().value_or(-1)) { delayOverride() = ms; }

ProgressDelayOverride::~ProgressDelayOverride()
{
    if (previous_ < 0)
        delayOverride().reset();
    else
        delayOverride() = previous_;
}

} // namespace ravelmon
