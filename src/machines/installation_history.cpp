/*
 * Holds the three linked tables behind the installation history window. These are the Instala rows
 * restricted to one code, the MAQUINAS row of the selected installation, and the Clientes row for
 * that machine's Local. The constructor sets the range, the master links, the delete confirmation
 * and the browse-only right. open() opens the tables from master to detail, and close() closes
 * them in reverse.
 */
#include "installation_history.h"

#include "platform/dataset.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::machines {

InstallationHistory::InstallationHistory(Session &s, int mode, const QString &code)
    : s_(s), mode_(mode), code_(code.trimmed()), instala_(std::make_unique<Dataset>(s.db(), QStringLiteral("Instala"))),
      maquina_(std::make_unique<Dataset>(s.db(), QStringLiteral("MAQUINAS"))),
      cliente_(std::make_unique<Dataset>(s.db(), QStringLiteral("Clientes")))
{
    // Only client mode switches to the iCodLocal index; modes 1 and 3 keep the default index and
    // range on Maquina.
    if (mode_ == Client) {
        instala_->setIndexName(QStringLiteral("iCodLocal"));
        instala_->setRange({QStringLiteral("CodLocal")}, {code_});
    } else {
        instala_->setRange({QStringLiteral("Maquina")}, {code_});
    }
    instala_->setDuplicateKeyMessage(QString::fromUtf8(DuplicateRow));
    // Answering no throws Abort, which stops the deletion before any row is removed.
    instala_->beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(QString::fromUtf8(DeleteQuestion)))
            throw Abort();
    });
    // The tables form a chain, so moving in Instala moves the machine, and that moves the client.
    maquina_->setMaster(instala_.get(), {QStringLiteral("Maquina")}, {QStringLiteral("Codigo")});
    cliente_->setMaster(maquina_.get(), {QStringLiteral("Local")}, {QStringLiteral("Codigo")});
    // Process 201 is the machine window's right and 101 the clients window's; only BrowseOnly
    // restricts the navigator.
    browseOnly_ = s_.rights().access(mode_ == Machine ? 201 : 101) == Access::BrowseOnly;
}

InstallationHistory::~InstallationHistory() = default;

void InstallationHistory::open()
{
    instala_->open();
    maquina_->open();
    cliente_->open();
}

// A pending edit is cancelled first, then the details are closed before their masters.
void InstallationHistory::close()
{
    if (instala_->isEditing())
        instala_->cancel();
    cliente_->close();
    maquina_->close();
    instala_->close();
}

QString InstallationHistory::title() const
{
    // An unknown code gives the prefix and code with nothing after the two spaces.
    if (mode_ == Client) {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"));
        q.bind(QStringLiteral(":c"), code_).exec(QStringLiteral("leyendo el cliente"));
        return QStringLiteral("Histórico de instalaciones en Cliente  ") + code_ + QStringLiteral("  ")
               + (q.next() ? q.value(0).toString() : QString());
    }
    SqlQuery q(s_.db(), QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), code_).exec(QStringLiteral("leyendo la máquina"));
    return QStringLiteral("Histórico de instalaciones de Máquina  ") + code_ + QStringLiteral("  ")
           + (q.next() ? q.value(0).toString() : QString());
}

int InstallationHistory::navigatorMask() const
{
    return browseOnly_ ? nav::BrowseSet : nav::FullSet;
}

} // namespace ravelmon::machines
