/*
 * Holds the client record rules. These are the lookups shared by the clients window, the checks
 * that block deleting a client or reusing its code, and the hooks installed on the clients
 * dataset. The constructor attaches new-row defaults, pre-post normalisation and validation,
 * deletion guards and a zone handler, and hides inactive clients from the start. Deletion must
 * pass reserved codes, installed machines and ledger balances, then a question and the current
 * user's password, in that order, and each refusal throws Abort.
 */
#include "client_record.h"

#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/password.h"
#include "platform/session.h"
#include "platform/text_rules.h"

namespace ravelmon::parties {

OwnerDocuments clientDocuments(const QString &folder, const QString &codigo)
{
    return OwnerDocuments::of(OwnerDocuments::Owner::Client, folder, codigo);
}

bool isReservedClient(const QString &codigo)
{
    // Only the two codes that beforeDelete refuses by name count as reserved.
    return codigo == CodigoAlmacen || codigo == CodigoDesguace;
}

const QStringList &comunidades()
{
    // The first entry is a single space, giving a blank choice ahead of the regions.
    static const QStringList list{
        QStringLiteral(" "), QStringLiteral("ANDALUCíA"), QStringLiteral("ARAGÓN"), QStringLiteral("PRINCIPADO DE ASTURIAS"),
        QStringLiteral("BALEARES"), QStringLiteral("CANARIAS"), QStringLiteral("CANTABRIA"), QStringLiteral("CASTILLA Y LEÓN"),
        QStringLiteral("CASTILLA-LA MANCHA"), QStringLiteral("CATALUÑA"), QStringLiteral("COMUNIDAD VALENCIANA"),
        QStringLiteral("EXTREMADURA"), QStringLiteral("GALICIA"), QStringLiteral("COMUNIDAD DE MADRID"),
        QStringLiteral("REGIÓN DE MURCIA"), QStringLiteral("COMUNIDAD FORAL DE NAVARRA"), QStringLiteral("PAÍS VASCO"),
        QStringLiteral("LA RIOJA"), QStringLiteral("CIUDAD AUTÓNOMA DE CEUTA"), QStringLiteral("CIUDAD AUTÓNOMA DE MELILLA")};
    return list;
}

const QStringList &clientFreeTextFields()
{
    static const QStringList list{QStringLiteral("Local"),    QStringLiteral("Direccion"),     QStringLiteral("Poblacion"),
                                  QStringLiteral("Provincia"), QStringLiteral("Telefono"),     QStringLiteral("Movil"),
                                  QStringLiteral("Web"),       QStringLiteral("Email"),        QStringLiteral("CCC"),
                                  QStringLiteral("Observaciones"), QStringLiteral("LibC3"),    QStringLiteral("Catastral")};
    return list;
}

QString ClientRecord::inactiveFilter()
{
    // An empty state is active as well; a plain "<>" would drop it.
    return QStringLiteral("COALESCE(Marca, '') <> 'I'");
}

QStringList clientDeletionBlockers(Database &db, const QString &codigo)
{
    QStringList out;
    // For example, one machine gives the singular text, three give "tiene 3 máquinas instaladas",
    // and none adds nothing.
    const int machines = scalar(db, QStringLiteral("SELECT COUNT(*) FROM MAQUINAS WHERE Local = :c"), {{QStringLiteral(":c"), codigo}}).toInt();
    if (machines == 1)
        out << QStringLiteral("tiene 1 máquina instalada");
    else if (machines > 1)
        out << QStringLiteral("tiene %1 máquinas instaladas").arg(machines);
    // Each ledger whose last balance for this client is not zero adds a line naming the trimmed
    // ledger group and the balance.
    for (LedgerKind k : allLedgers()) {
        const Money balance = lastBalance(db, k, codigo);
        if (!balance.isZero())
            out << QStringLiteral("tiene saldo pendiente en %1 (%2)").arg(ledgerInfo(k).group.trimmed(), balance.toString());
    }
    return out;
}

QStringList rowsLeftUnderClientCode(Database &db, const QString &codigo)
{
    struct Source { const char *table; const char *column; const char *what; };
    static const Source sources[] = {
        {"Recauda", "CodLocal", "recaudaciones"},
        {"Prestamos", "Cliente", "préstamos de empresa"},
        {"PrestamosRec", "Cliente", "préstamos de recaudación"},
        {"PrestamosPer", "Cliente", "préstamos varios"},
        {"Vales", "Cliente", "vales de cambio"},
        {"ValesCarga", "Cliente", "vales de carga"},
        {"Facturas", "CodLocal", "facturas"},
        {"MAQUINAS", "Local", "máquinas"},
        {"Instala", "CodLocal", "instalaciones"},
        {"Hopper", "Local", "movimientos de hopper"},
        {"Averias", "Cliente", "averías"},
        {"Id", "Local", "autorizaciones"},
    };
    QStringList out;
    // Tables absent from the database are skipped. Each remaining table is probed for one matching
    // row, with table and column names quoted by the dialect and the code bound. A non-null answer
    // means rows remain under that code.
    for (const Source &src : sources) {
        const QString table = QString::fromLatin1(src.table);
        if (!db.tableExists(table))
            continue;
        const QVariant any = scalar(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :c")
                                            .arg(db.dialect().quoteName(table), db.dialect().quoteName(QString::fromLatin1(src.column)))
                                            + db.dialect().limit(1),
                                    {{QStringLiteral(":c"), codigo}});
        if (!any.isNull())
            out << QString::fromUtf8(src.what);
    }
    return out;
}

ClientRecord::ClientRecord(Session &s, Dataset &clientes) : s_(s), ds_(clientes)
{
    // The hooks are appended to the dataset's lists rather than replacing entries already there.
    ds_.setDuplicateKeyMessage(QStringLiteral("EL CODIGO DEL CLIENTE YA EXISTE"));
    ds_.onNewRecord.push_back([this](Dataset &d) { onNew(d); });
    ds_.checkBeforePost.push_back([this](Dataset &d) { beforePost(d); });
    ds_.beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });
    ds_.onFieldChange.push_back([this](Dataset &d, const QString &field) {
        if (field == QLatin1String("Zona"))
            zoneChosen(d);
    });
    // The password prompt is held in prompt_, and beforeDelete reads it through a single call.
    prompt_ = [this] { return s_.msg().askText(QStringLiteral("Seguridad"), QStringLiteral("Contraseña"), true, QString()); };
    // Inactive clients start hidden behind inactiveFilter.
    setShowInactive(false);
}

void ClientRecord::setShowInactive(bool show)
{
    showInactive_ = show;
    if (show)
        ds_.clearFilter();
    else
        ds_.setFilter(inactiveFilter());
}

void ClientRecord::onNew(Dataset &d)
{
    d.setValue(QStringLiteral("Factura"), 0);
    d.setValue(QStringLiteral("Digito"), QStringLiteral("A"));
    // When the company dataset is closed, it is opened and the default company looked up before
    // Control is read. No company row gives a null Empresa.
    Dataset &empresa = s_.empresa();
    if (!empresa.isActive()) {
        empresa.open();
        s_.BuscaEmpresaPredeterminada();
    }
    d.setValue(QStringLiteral("Empresa"), empresa.isEmpty() ? QVariant() : empresa.value(QStringLiteral("Control")));
    d.setValue(QStringLiteral("FactuFallos"), QStringLiteral("N"));
    d.setValue(QStringLiteral("Latitud"), 0.0);
    d.setValue(QStringLiteral("Longitud"), 0.0);
}

void ClientRecord::beforePost(Dataset &d)
{
    // Text that did not come through the edits (a paste, a search dialog) follows the same
    // typing rules, so no apostrophe reaches a statement built elsewhere from these fields.
    if (d.state() == DsState::Insert && !d.isNull(QStringLiteral("Codigo")))
        d.setValue(QStringLiteral("Codigo"), normaliseTyped(d.field(QStringLiteral("Codigo")).asString(), TextRule::Code));
    // Each free-text field is rewritten only when normalising changes it, so unchanged fields are
    // not set again.
    for (const QString &f : clientFreeTextFields())
        if (!d.isNull(f)) {
            const QString v = d.field(f).asString();
            const QString n = normaliseTyped(v, TextRule::FreeTextStar);
            if (n != v)
                d.setValue(f, n);
        }

    // The required checks run after normalisation, so a code or a name made of spaces alone is
    // refused.
    if (d.field(QStringLiteral("Codigo")).asString().trimmed().isEmpty()) {
        s_.msg().warning(QStringLiteral("CODIGO DE CLIENTE OBLIGATORIO"));
        throw Abort();
    }
    if (d.field(QStringLiteral("Local")).asString().trimmed().isEmpty()) {
        s_.msg().warning(QStringLiteral("NOMBRE DE LOCAL OBLIGATORIO"));
        throw Abort();
    }
    // A new client must not inherit the history of a deleted one that had its code.
    if (d.state() == DsState::Insert) {
        const QString codigo = d.field(QStringLiteral("Codigo")).asString();
        // Only a code with no live client is checked for leftover rows. An existing code skips
        // this check and is left to the dataset's duplicate-key message.
        if (scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}}).toInt() == 0) {
            const QStringList left = rowsLeftUnderClientCode(s_.db(), codigo);
            if (!left.isEmpty()) {
                s_.msg().warning(QStringLiteral("El código %1 perteneció a un cliente borrado del que quedan %2. Elija otro código.")
                                     .arg(codigo, left.join(QStringLiteral(", "))));
                throw Abort();
            }
        }
    }
}

void ClientRecord::beforeDelete(Dataset &d)
{
    const QString codigo = d.field(QStringLiteral("Codigo")).asString();
    // The reserved codes are refused before any database check or question.
    if (codigo == CodigoAlmacen) {
        s_.msg().warning(QStringLiteral("NO SE PUEDE BORRAR \"ALMACEN\""));
        throw Abort();
    }
    if (codigo == CodigoDesguace) {
        s_.msg().warning(QStringLiteral("NO SE PUEDE BORRAR \"DESGUACE\""));
        throw Abort();
    }
    const QStringList blockers = clientDeletionBlockers(s_.db(), codigo);
    if (!blockers.isEmpty()) {
        s_.msg().warning(QStringLiteral("No se puede borrar el cliente %1: %2.").arg(codigo, blockers.join(QStringLiteral("; "))));
        throw Abort();
    }
    if (!s_.msg().confirm(QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR EL CLIENTE ACTUAL?")))
        throw Abort();
    // A cancelled or empty password aborts with no message, while a wrong one warns first.
    const std::optional<QString> typed = prompt_();
    if (!typed || typed->isEmpty())
        throw Abort();
    if (!typedPasswordIsCurrentUsers(s_, *typed)) {
        s_.msg().warning(QStringLiteral("CONTRASEÑA INCORRECTA."));
        throw Abort();
    }
}

void ClientRecord::zoneChosen(Dataset &d)
{
    // This acts only while editing and with a zone chosen. An unknown zone leaves Recaudador and
    // Tecnico as they were, while a known one overwrites both, nulls included.
    if (!d.isEditing() || d.isNull(QStringLiteral("Zona")))
        return;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Recaudador, Tecnico FROM Zonas WHERE Zona = :z"));
    q.bind(QStringLiteral(":z"), d.value(QStringLiteral("Zona"))).exec(QStringLiteral("leyendo la zona"));
    if (!q.next())
        return;
    d.setValue(QStringLiteral("Recaudador"), q.value(0));
    d.setValue(QStringLiteral("Tecnico"), q.value(1));
}

} // namespace ravelmon::parties
