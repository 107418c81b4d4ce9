/*
 * Wraps the AuxPlaca dataset of one collection. The constructor fixes its filter and the delete
 * prompt, open() loads the rows along with the client name and machine model shown beside them,
 * and closing() settles any pending edit before the dataset closes.
 */
#include "board_notes.h"

#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::collections {

BoardNotes::BoardNotes(Session &s, const QDate &fecha, const QString &maquina, const QString &codLocal)
    : s_(s), fecha_(fecha), maquina_(maquina), codLocal_(codLocal),
      notes_(std::make_unique<Dataset>(s.db(), QStringLiteral("AuxPlaca")))
{
    notes_->setFilter(QStringLiteral("Fecha = :f AND Maquina = :m AND CodLocal = :c"),
                      {{QStringLiteral(":f"), fecha}, {QStringLiteral(":m"), maquina}, {QStringLiteral(":c"), codLocal}});
    // The hook is registered before open(), so every delete asks first; a No throws Abort out of
    // the delete.
    notes_->beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(AskDelete))
            throw Abort();
    });
}

BoardNotes::~BoardNotes() = default;

void BoardNotes::open()
{
    notes_->open();
    clientName_ = s_.ConsultaCampo(QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), QStringLiteral("Local"),
                                   {{QStringLiteral(":c"), codLocal_}});
    machineModel_ = s_.ConsultaCampo(QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :m"), QStringLiteral("Modelo"),
                                     {{QStringLiteral(":m"), maquina_}});
}

bool BoardNotes::mayEdit() const
{
    // Only Full access counts; any lesser level reads as not editable.
    return s_.rights().access(115) == Access::Full;
}

void BoardNotes::closing()
{
    // The question is asked only while an edit is pending, and that edit is posted or cancelled
    // before close() runs.
    if (notes_->isEditing()) {
        if (s_.msg().confirm(AskSave))
            notes_->post();
        else
            notes_->cancel();
    }
    notes_->close();
}

} // namespace ravelmon::collections
