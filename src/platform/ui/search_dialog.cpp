#include "search_dialog.h"

#include <QHeaderView>

#include "platform/ui/dataset_model.h"
#include <QTableView>

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dataset.h"
#include "platform/session.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/ui/skins.h"

namespace ravelmon {

SearchDialog::SearchDialog(Session &s, const QString &caption, const QString &title, QWidget *parent)
    : QDialog(parent), s_(s)
{
    setWindowTitle(caption);
    auto *rows = new QVBoxLayout(this);
    auto *head = new QLabel(title, this);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    head->setFont(f);
    rows->addWidget(head);

    auto *busca = new QHBoxLayout;
    busca->addWidget(new QLabel(QStringLiteral("Buscar"), this));
    EditBusca = new QLineEdit(this);
    EditBusca->setObjectName(QStringLiteral("EditBusca"));
    EditBusca->setToolTip(QStringLiteral("Introduzca cadena de caracteres a localizar según selección"));
    EditBusca->installEventFilter(this);
    connect(EditBusca, &QLineEdit::textEdited, this, [this](const QString &t) {
        guarded(s_.msg(), [&] { incrementalSearch(t); });
    });
    busca->addWidget(EditBusca, 1);
    rows->addLayout(busca);

    controls_ = new QVBoxLayout;
    rows->addLayout(controls_);
    grids_ = new QVBoxLayout;
    rows->addLayout(grids_, 1);

    auto *bottom = new QHBoxLayout;
    navigator_ = new DbNavigator(s_.msg(), this);
    navigator_->setObjectName(QStringLiteral("Navegador"));
    navigator_->setVisibleButtons(nav::First | nav::Prior | nav::Next | nav::Last);
    bottom->addWidget(navigator_);
    bottom->addStretch();
    BotonSi = new QToolButton(this);
    BotonSi->setObjectName(QStringLiteral("BotonSi"));
    BotonSi->setText(QStringLiteral("Seleccionar"));
    BotonSi->setToolTip(QStringLiteral("Seleccionar"));
    connect(BotonSi, &QToolButton::clicked, this, &SearchDialog::selectCurrent);
    BotonNo = new QToolButton(this);
    BotonNo->setObjectName(QStringLiteral("BotonNo"));
    BotonNo->setText(QStringLiteral("Cerrar"));
    BotonNo->setToolTip(QStringLiteral("Cerrar"));
    connect(BotonNo, &QToolButton::clicked, this, &QDialog::reject);
    bottom->addWidget(BotonSi);
    bottom->addWidget(BotonNo);
    rows->addLayout(bottom);
    resize(900, 560);
}

void SearchDialog::watchGrid(QWidget *grid)
{
    grid->installEventFilter(this);
    if (auto *view = qobject_cast<QAbstractItemView *>(grid))
        connect(view, &QAbstractItemView::doubleClicked, this, &SearchDialog::selectCurrent);
}

void SearchDialog::markColumn(QTableView *grid, const QString &caption)
{
    QHeaderView *header = grid->horizontalHeader();
    QAbstractItemModel *model = grid->model();
    int best = -1;
    qsizetype bestLength = 0;
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int c = 0; model && c < model->columnCount(); ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString().trimmed();
        if (title.isEmpty())
            continue;
        // The title as whole words at the end of the caption.
        const QStringList tw = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tw.size() > words.size())
            continue;
        bool match = true;
        for (qsizetype i = 0; i < tw.size() && match; ++i)
            match = words[words.size() - tw.size() + i].compare(tw[i], Qt::CaseInsensitive) == 0;
        if (match && title.size() > bestLength) {
            best = c;
            bestLength = title.size();
        }
    }
    header->setSortIndicatorShown(best >= 0);
    if (best >= 0)
        header->setSortIndicator(best, Qt::AscendingOrder);
    // The arrow takes room beside its caption.
    if (auto *db = qobject_cast<DbGrid *>(grid))
        db->keepCaptionsWhole();
}

void SearchDialog::navigate(Dataset *ds)
{
    navigator_->setDataset(ds);
    navigator_->setSkinSet(navigatorSkinSet(s_));
}

void SearchDialog::beginOpening(const OpenRequest &request)
{
    onPick_ = request.onPick;
    whileEditing_ = request.preset(preset::WhileEditing).value<QObject *>();
    needsEditing_ = request.presets.contains(QString::fromUtf8(preset::WhileEditing));
    EditBusca->clear();
    EditBusca->setEnabled(true);
    EditBusca->setFocus();
}

void SearchDialog::selectCurrent()
{
    QVariantMap pick;
    guarded(s_.msg(), [&] { pick = currentPick(); });
    if (pick.isEmpty())
        return;
    // A target that must be in edit takes nothing while it is only browsed.
    auto *target = qobject_cast<Dataset *>(whileEditing_.data());
    const bool deliver = !needsEditing_ || (target && target->isEditing());
    if (deliver && onPick_)
        guarded(s_.msg(), [&] { onPick_(pick); });
    accept();
}

bool SearchDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectCurrent();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ravelmon
