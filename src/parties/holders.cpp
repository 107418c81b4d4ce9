/*
 * Keeps each client's history of holders in `HisTitu`, runs the holders table with its save and
 * delete rules and its per-holder documents, backs the holder search dialog, drops a picked holder
 * into a client being edited, and builds the holders listing. HolderChangeRecorder hooks onto the
 * clients dataset: its beforePost step notes whether `Titular2` changed, and its after-save rule
 * writes the history through recordHolderChange within the post's transaction. The hubs work in
 * pairs of calls: begin reads the rights and opens the datasets, and finish cancels any pending
 * edit and closes them. HolderSearch shows either the whole table or the filtered results, chosen
 * by `showingResults_`.
 */
#include "holders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/private_file.h"
#include "platform/message_box.h"
#include "platform/owner_documents.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/sql_condition.h"
#include "platform/text_rules.h"

namespace ravelmon::parties {

namespace {
// Process numbers whose navigator masks are read from the rights.
constexpr int HoldersProcess = 310;
constexpr int ClientsProcess = 101;
const QString HisTitu = QStringLiteral("HisTitu");
} // namespace

// The list is built once, on the first call, and every caller shares that same list.
const QStringList &holderFreeTextFields()
{
    static const QStringList fields{QStringLiteral("Dni"),      QStringLiteral("Titular"),   QStringLiteral("Domicilio"),
                                    QStringLiteral("Poblacion"), QStringLiteral("Provincia"), QStringLiteral("Telefono"),
                                    QStringLiteral("Movil"),     QStringLiteral("NomRepre"),  QStringLiteral("NifRepre"),
                                    QStringLiteral("Notas")};
    return fields;
}

// ------------------------------------------------------------------ history of holders

void recordHolderChange(Database &db, const QString &local, const QString &dni, const QString &titular, const QDate &today)
{
    // The highest Id is taken as the client's latest holding. Given rows 4 and 9 for local "12",
    // only row 9 gets `FBaja`, and only while its `FBaja` is still NULL.
    const QVariant last = scalar(db, QStringLiteral("SELECT MAX(Id) FROM HisTitu WHERE Local = :l"), {{QStringLiteral(":l"), local}});
    // A null result means the client has no history yet, so there is nothing to close.
    if (!last.isNull())
        execute(db, QStringLiteral("UPDATE HisTitu SET FBaja = :d WHERE Id = :id AND FBaja IS NULL"),
                {{QStringLiteral(":d"), today}, {QStringLiteral(":id"), last}});
    // Empty strings are stored as NULL, so a holder without a Dni or a name leaves those columns
    // NULL rather than ''.
    execute(db, QStringLiteral("INSERT INTO HisTitu (Local, Dni, Titular, FAlta) VALUES (:l, :n, :t, :d)"),
            {{QStringLiteral(":l"), local},
             {QStringLiteral(":n"), dni.isEmpty() ? QVariant() : QVariant(dni)},
             {QStringLiteral(":t"), titular.isEmpty() ? QVariant() : QVariant(titular)},
             {QStringLiteral(":d"), today}});
}

HolderChangeRecorder::HolderChangeRecorder(Session &s, Dataset &clientes) : s_(s)
{
    // Against the record as stored (a new client holds nothing): a save that failed, or one
    // settled after an unanswered commit, compares with what is stored, not with what it sent.
    clientes.beforePost.push_back([this](Dataset &d) {
        const QVariant stored = d.state() == DsState::Insert ? QVariant() : d.storedValue(QStringLiteral("Titular2"));
        const QVariant now = d.value(QStringLiteral("Titular2"));
        // Null-ness is compared separately from the text because a null value and "" convert to
        // the same string. Going from NULL to "" therefore counts as a change.
        changed_ = stored.isNull() != now.isNull() || stored.toString() != now.toString();
    });
    clientes.addAfterSaveRule([this](Dataset &d) {
        // Acts only when the beforePost step of this same post saw a change.
        if (!changed_)
            return;
        // The flag is reset before the write, so the next post starts clean even when
        // recordHolderChange throws.
        changed_ = false;
        try {
            // Records `Nif2` and `Titular2` as saved, dated with the session's date.
            recordHolderChange(s_.db(), d.field(QStringLiteral("Codigo")).asString(), d.field(QStringLiteral("Nif2")).asString(),
                               d.field(QStringLiteral("Titular2")).asString(), s_.today());
        } catch (const UserError &) {
            // The history is a record of the change, not a condition of it.
        }
    });
    // This lets the history insert in the after-save rule share the client's post transaction.
    clientes.setPostInTransaction(true);
}

HolderHistoryHub::HolderHistoryHub(Session &s) : s_(s), rows_(std::make_unique<Dataset>(s.db(), HisTitu))
{
    rows_->setIndexName(QStringLiteral("iLocal"));
    rows_->beforeDelete.push_back([&s](Dataset &) {
        // Any answer but Yes throws Abort, which abandons the delete.
        if (!s.msg().confirm(QStringLiteral("¿ Desea eliminar del Histórico este registro ?")))
            throw Abort();
    });
    // A row added here belongs to the client shown.
    rows_->onNewRecord.push_back([this](Dataset &d) {
        // Before the first begin, `rangeLocal_` is empty and a new row gets no `Local`.
        if (!rangeLocal_.isEmpty())
            d.setValue(QStringLiteral("Local"), rangeLocal_);
    });
}

HolderHistoryHub::~HolderHistoryHub() = default;

void HolderHistoryHub::begin(const QString &local, const QString &nif2, const QString &titular2, bool clientBrowsing)
{
    // Uses the clients process's rights, because history rows belong to a client.
    navigatorMask_ = s_.rights().navigatorMask(ClientsProcess, nav::FullSet);
    rangeLocal_ = local;
    rows_->close();
    // The dataset is closed first so the new range, which holds only this local's rows, takes
    // effect when it reopens.
    rows_->setRange({QStringLiteral("Local")}, {local});
    rows_->open();
    // The seeded row sets no `FAlta`. It is added only for a browsed client with a non-empty local
    // and no rows at all.
    if (rows_->isEmpty() && clientBrowsing && !local.isEmpty()) {
        rows_->appendRecord({{QStringLiteral("Local"), local},
                             {QStringLiteral("Dni"), nif2.isEmpty() ? QVariant() : QVariant(nif2)},
                             {QStringLiteral("Titular"), titular2.isEmpty() ? QVariant() : QVariant(titular2)}});
    }
    rows_->first();
}

void HolderHistoryHub::finish()
{
    // A pending edit is cancelled on leaving, never saved.
    if (rows_->isEditing())
        rows_->cancel();
    rows_->close();
}

// ------------------------------------------------------------------ holders

HoldersHub::HoldersHub(Session &s) : s_(s), titulares_(std::make_unique<Dataset>(s.db(), QStringLiteral("Titulares")))
{
    Dataset &t = *titulares_;
    t.setDuplicateKeyMessage(QStringLiteral("YA EXISTE UN TITULAR CON ESE NIF / CIF"));
    // Normalisation runs before the Dni check, so pasted text is cleaned even on a post that is
    // then refused.
    t.beforePost.push_back([&s](Dataset &d) {
        // Text that came in without the edits (a paste) follows the same rule.
        for (const QString &f : holderFreeTextFields())
            if (!d.isNull(f)) {
                const QString v = d.field(f).asString();
                const QString n = normaliseTyped(v, TextRule::FreeTextStar);
                // A field is written back only when normalising changed it.
                if (n != v)
                    d.setValue(f, n);
            }
        // Trimmed so that a Dni of blanks alone counts as missing; the warning is shown and Abort
        // stops the post.
        if (d.field(QStringLiteral("Dni")).asString().trimmed().isEmpty()) {
            s.msg().warning(QStringLiteral("NIF / CIF DEL TITULAR OBLIGATORIO"));
            throw Abort();
        }
    });
    t.beforeDelete.push_back([&s](Dataset &) {
        if (!s.msg().confirm(QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR EL TITULAR ACTUAL?")))
            throw Abort();
    });
}

HoldersHub::~HoldersHub() = default;

void HoldersHub::begin()
{
    // The control dataset is opened if needed and left open. The folder is empty when it has no
    // row.
    Dataset &control = s_.perundal();
    if (!control.isActive())
        control.open();
    folder_ = control.isEmpty() ? QString() : control.field(QStringLiteral("RutaDocumentos")).asString();
    navigatorMask_ = s_.rights().navigatorMask(HoldersProcess, nav::FullSet);
    // Documents are enabled only with the full navigator set, so a user with a narrower mask
    // cannot open them.
    documentsEnabled_ = navigatorMask_ == nav::FullSet;
    titulares_->close();
    // Closed first so the index is set before the table reopens.
    titulares_->setIndexName(QStringLiteral("iTitular"));
    titulares_->open();
}

void HoldersHub::finish()
{
    if (titulares_->isEditing())
        titulares_->cancel();
    titulares_->close();
}

bool HoldersHub::locate(const QString &dni)
{
    // Returns false when begin has not opened the table; otherwise moves to the matching row if
    // there is one.
    return titulares_->isActive() && titulares_->locate(QStringLiteral("Dni"), dni);
}

QString HoldersHub::documentPath(Document kind) const
{
    const Dataset &t = *titulares_;
    // While inserting, or with the table closed or empty, there is no current holder whose
    // document could be named.
    if (!t.isActive() || t.state() == DsState::Insert || t.isEmpty())
        return {};
    const QString dni = t.value(QStringLiteral("Dni")).toString();
    if (dni.isEmpty())
        return {};
    if (!OwnerDocuments::isPlainName(dni))
        throw UserError(refusedDniMessage());
    // The Dni is checked before the folder, so a bad Dni is reported even when no folder is set.
    if (folder_.trimmed().isEmpty())
        throw UserError(OwnerDocuments::noFolderMessage());
    // For example, folder "C:/Docs" with Dni "12345678Z" and Excel gives
    // "C:/Docs/TIT_12345678Z.xls".
    return QDir(folder_).filePath(QStringLiteral("TIT_") + dni + (kind == Document::Word ? QStringLiteral(".doc") : QStringLiteral(".xls")));
}

QString HoldersHub::openDocument(Document kind, MessageBox &msg)
{
    QString path;
    // Only documentPath's refusals become a warning with an empty result; failures to create or
    // open the file below throw UserError to the caller.
    try {
        path = documentPath(kind);
    } catch (const UserError &e) {
        msg.warning(e.message());
        return {};
    }
    if (path.isEmpty())
        return {};
    // A missing document is created as an empty file after its folder is made; a failed write
    // throws with the reason given.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString why;
        if (!writeWholeFile(path, {}, &why))
            throw UserError(QStringLiteral("No se puede crear el documento %1: %2").arg(QDir::toNativeSeparators(path), why));
    }
    if (!openDocumentFile(path))
        throw UserError(QStringLiteral("No se puede abrir el documento %1").arg(QDir::toNativeSeparators(path)));
    return path;
}

// ------------------------------------------------------------------ holder search

HolderSearch::HolderSearch(Database &db)
    : titulares_(std::make_unique<Dataset>(db, QStringLiteral("Titulares"))),
      resultados_(std::make_unique<Dataset>(db, QStringLiteral("Titulares")))
{
    // Results are ordered by name; the table's index is set by setOrder instead.
    resultados_->setIndexName(QStringLiteral("iTitular"));
}

HolderSearch::~HolderSearch() = default;

void HolderSearch::begin()
{
    resultados_->close();
    // Each begin returns to the whole table, searching the name field in name order.
    showingResults_ = false;
    field_ = InTitular;
    titulares_->close();
    // The order is set while the table is closed, so its index applies when it opens.
    setOrder(ByTitular);
    titulares_->open();
}

void HolderSearch::end()
{
    titulares_->close();
    resultados_->close();
}

void HolderSearch::setOrder(Order order)
{
    order_ = order;
    // A new order shows the whole table again instead of earlier results.
    showingResults_ = false;
    titulares_->setIndexName(order == ByTitular ? QStringLiteral("iTitular") : QString());
    if (titulares_->isActive())
        titulares_->first();
}

bool HolderSearch::search(const QString &typed)
{
    // An empty text, or a table not yet begun, leaves the position as it is.
    if (typed.isEmpty() || !titulares_->isActive())
        return false;
    Dataset::LocateOptions opt;
    // With a partial, case-insensitive key, typing "gar" can land on "GARCIA..." in the column
    // that matches the order.
    opt.partialKey = true;
    opt.caseInsensitive = true;
    return titulares_->locate({order_ == ByTitular ? QStringLiteral("Titular") : QStringLiteral("Dni")}, {typed}, opt);
}

void HolderSearch::advancedSearch(const QString &text)
{
    struct Rule { const char *column; bool upper; };
    // The entries follow the Field enum's order, so `field_` (0 to 3) indexes them directly. Only
    // the name columns pass true for `upper` to containing.
    static const Rule rules[] = {{"Titular", true}, {"Telefono", false}, {"Movil", false}, {"NomRepre", true}};
    const Rule &r = rules[field_];
    const SqlCondition where = containing(QString::fromLatin1(r.column), text, r.upper);
    resultados_->close();
    // Each search replaces the previous filter with its own condition and bound values.
    resultados_->setFilter(where.text(), where.binds());
    resultados_->open();
    showingResults_ = true;
}

const Dataset *HolderSearch::shown() const
{
    const Dataset &ds = showingResults_ ? *resultados_ : *titulares_;
    // Null when the dataset shown is closed or empty; the current-row getters then return empty
    // strings.
    return ds.isActive() && !ds.isEmpty() ? &ds : nullptr;
}

QString HolderSearch::currentDni() const
{
    const Dataset *ds = shown();
    return ds ? ds->value(QStringLiteral("Dni")).toString() : QString();
}

QString HolderSearch::currentTitular() const
{
    const Dataset *ds = shown();
    return ds ? ds->value(QStringLiteral("Titular")).toString() : QString();
}

void deliverHolderPick(Dataset &clientes, HolderPick to, const QString &dni, const QString &titular)
{
    if (!clientes.isEditing())
        return;
    // Invoice picks always fill the invoice holder. Establishment picks fill it too, but only on a
    // new client: on an existing client only `Nif2` and `Titular2` change.
    const bool both = to == HolderPick::Invoice || clientes.state() == DsState::Insert;
    if (to == HolderPick::Establishment) {
        clientes.setValue(QStringLiteral("Nif2"), dni);
        clientes.setValue(QStringLiteral("Titular2"), titular);
    }
    if (both) {
        clientes.setValue(QStringLiteral("Nif"), dni);
        clientes.setValue(QStringLiteral("Titular"), titular);
    }
}

// ------------------------------------------------------------------ listing

QString holderListingSql(const HolderListingChoice &choice, QVariantMap &binds)
{
    // Cleared so no stale value reaches the query.
    binds.clear();
    // A client's history ignores the order and is listed by start date, then Id.
    if (!choice.local.isEmpty()) {
        binds.insert(QStringLiteral(":local"), choice.local);
        return QStringLiteral("SELECT * FROM HisTitu WHERE Local = :local ORDER BY FAlta, Id");
    }
    static const char *const orders[] = {"Dni", "Titular", "CPostal", "Poblacion"};
    QString sql = QStringLiteral("SELECT * FROM Titulares");
    // An order outside 0 to 3, such as -1, adds no ORDER BY.
    if (choice.order >= 0 && choice.order < 4)
        sql += QStringLiteral(" ORDER BY ") + QLatin1String(orders[choice.order]);
    return sql;
}

TFLisTitulares::TFLisTitulares(Session &s, const HolderListingChoice &choice) : s_(s)
{
    using namespace report;
    const bool history = !choice.local.isEmpty();
    QVariantMap binds;
    SqlQuery q(s.db(), holderListingSql(choice, binds));
    q.bindAll(binds).exec(QStringLiteral("Listado de Titulares"));
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), q.value(i));
        if (history)
            for (const char *d : {"FAlta", "FBaja"}) {
                const QString f = QString::fromLatin1(d);
                const QVariant v = m.value(f);
                // The first ten characters of the stored text are parsed as an ISO date, so a
                // date-time keeps only its day. NULL stays NULL, as on an open holding.
                m.insert(f, v.isNull() ? QVariant() : QVariant(QDate::fromString(v.toString().left(10), Qt::ISODate)));
            }
        source_.add(m);
    }

    lay_.title = history ? QStringLiteral("Histórico de Titulares") : QStringLiteral("Listado de Titulares");
    lay_.setSource(&source_);
    const double w = lay_.printableWidth();
    Band &h = lay_.pageHeader;
    h.text(0, 0, w / 3, 6, QStringLiteral("RAVELMON"), bold(11));
    h.text(0, 6, w, 8, lay_.title, bold(13), Align::Center);
    static const char *const headings[] = {"NIF / CIF", "TITULAR", "CÓD. POSTAL", "POBLACION"};
    // With order -1 the line reads "ORDENADOR POR " with nothing after it.
    const QString line = history ? QStringLiteral("LOCAL: '") + choice.local + QLatin1Char('\'')
                                 : QStringLiteral("ORDENADOR POR ")
                                       + (choice.order >= 0 && choice.order < 4 ? QString::fromUtf8(headings[choice.order]) : QString());
    h.text(0, 14, w, 5, line, plain(9), Align::Center);
    // The band is 21 high so it clears the last text line, which starts at 14 and is 5 high,
    // ending at 19.
    h.height = 21;
    std::vector<ColumnDef> cols{{QStringLiteral("Nif / Cif"), QStringLiteral("Dni"), 25},
                                {QStringLiteral(" Titular"), QStringLiteral("Titular"), 60},
                                // History rows have no postcode or town: those columns print empty.
                                {QStringLiteral("C.Postal"), QStringLiteral("CPostal"), 15},
                                {QStringLiteral(" Población"), QStringLiteral("Poblacion"), 40}};
    // The last two columns depend on the kind of listing: start and end dates for a history, phone
    // numbers for the holders listing.
    if (history) {
        cols.push_back({QStringLiteral(" F. Alta"), QStringLiteral("FAlta"), 22, Align::Left, Format::Date});
        cols.push_back({QStringLiteral(" F. Baja"), QStringLiteral("FBaja"), 22, Align::Left, Format::Date});
    } else {
        cols.push_back({QStringLiteral(" Teléfono"), QStringLiteral("Telefono"), 22});
        cols.push_back({QStringLiteral(" Móvil"), QStringLiteral("Movil"), 22});
    }
    lay_.setColumns(cols);
    lay_.addStandardFooter();
}

std::shared_ptr<report::Document> TFLisTitulares::render()
{
    report::RenderOptions opt;
    // The printing time comes from the session's clock.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::parties
