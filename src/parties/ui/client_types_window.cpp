/*
 * Edits the client-type labels of the hub's TTipoLocales table in a one-column grid, where a
 * changed cell is stored as soon as it is accepted. The constructor opens the table only when it
 * is not already open and remembers that in openedHere_, so done closes only a table this window
 * opened. Before closing, done settles any edit still open through settlePendingEdit, and a
 * refusal keeps the window up. open runs the modal loop and then schedules the dialog's own
 * deletion, so each opening builds a fresh window.
 */
#include "client_types_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "parties/clients_hub.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {
// The grid's one column, typed in place: a changed cell is stored at once; a refused one stays
// in edit with its message, for correction or the navigator's cancel.
class TypesModel : public DatasetModel {
public:
    TypesModel(Dataset &ds, MessageBox &msg, QObject *parent)
        : DatasetModel(ds, {{QStringLiteral("TipoCliente"), QStringLiteral("Tipos de Cliente"), 260}}, parent), msg_(msg)
    {
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return DatasetModel::flags(index) | Qt::ItemIsEditable;
    }
    // The editor is handed the displayed text, so editing starts from exactly what the cell shows
    // rather than from a separate edit value.
    QVariant data(const QModelIndex &index, int role) const override
    {
        return DatasetModel::data(index, role == Qt::EditRole ? int(Qt::DisplayRole) : role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        Dataset &ds = dataset();
        // The result is guarded's: a refused store (an error shown through msg_) makes setData
        // return false, which keeps the cell in edit as the class comment describes.
        return guarded(msg_, [&] {
            // During an insert, the appended row sits one past the stored rows: with 5 stored
            // types it is row 5, equal to recordCount(). It is already the edit buffer, so no move
            // or edit is started for it.
            const bool newRow = ds.state() == DsState::Insert && index.row() == ds.recordCount();
            if (!newRow) {
                // An edit still open on another row is posted before the cursor moves, so that row
                // keeps its change and the edit then starts on the row that was typed in.
                if (ds.isEditing() && ds.recNo() != index.row())
                    ds.post();
                if (!ds.isEditing()) {
                    ds.moveTo(index.row());
                    ds.edit();
                }
            }
            // Leading and trailing spaces are dropped, so " Bar " is stored as "Bar"; the post
            // right after it is what stores the cell at once.
            ds.setValue(QStringLiteral("TipoCliente"), value.toString().trimmed());
            ds.post();
        });
    }

private:
    MessageBox &msg_;
};
} // namespace

TFTipoLocales::TFTipoLocales(Session &s, ClientsHub &clients, QWidget *parent) : QDialog(parent), s_(s), clients_(clients)
{
    setObjectName(QStringLiteral("TFTipoLocales"));
    setWindowTitle(QStringLiteral("Tipos Cliente"));
    Dataset &t = clients_.TTipoLocales();
    guarded(s_.msg(), [&] {
        // A table that is already active stays as it is, and openedHere_ stays false, so done will
        // not close it.
        if (!t.isActive()) {
            t.open();
            openedHere_ = true;
        }
    });

    auto *lay = new QVBoxLayout(this);
    Grid = new DbGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setMessageBox(&s_.msg());
    // The model is parented to the grid and is destroyed with it.
    Grid->setDataset(t, new TypesModel(t, s_.msg(), Grid));
    Grid->setColumnWidth(0, 260);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // AnyKeyPressed lets typing on a selected cell start its edit directly.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    lay->addWidget(Grid, 1);

    auto *bottom = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    // The clients' rights: the types are their data (each save asks them again, as stored).
    Navega->setVisibleButtons(s_.rights().navigatorMask(ClientsHub::ClientsProcess));
    Navega->setSkinSet(navigatorSkinSet(s_));
    Navega->setDataset(&t);
    bottom->addWidget(Navega);
    bottom->addStretch();
    BCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    bottom->addWidget(BCerrar);
    lay->addLayout(bottom);
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::close);
    resize(360, 420);
}

TFTipoLocales::~TFTipoLocales() = default;

void TFTipoLocales::open(const OpenRequest &)
{
    showModal(*this);
    // Runs only after the modal loop has returned, so the window is deleted once control is back
    // in the event loop.
    deleteLater();
}

void TFTipoLocales::done(int result)
{
    Dataset &t = clients_.TTipoLocales();
    // A pending edit that cannot be settled (refused or left for correction) returns before the
    // base done, so the window stays open.
    if (!settlePendingEdit(s_.msg(), t))
        return;
    // Only a table opened by the constructor is closed; one that was already open for the clients
    // window keeps running.
    if (openedHere_)
        guarded(s_.msg(), [&] { t.close(); });
    QDialog::done(result);
}

} // namespace ravelmon::parties
