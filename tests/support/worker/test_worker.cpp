// A second workstation for the tests: a separate process that works on the same database as
// the test, so locking and crash safety are tried across processes as they happen in an
// office. The database comes from the environment:
//   RAVELMON_WORKER_DRIVER (QSQLITE or QMYSQL), RAVELMON_WORKER_DATABASE, and for a server
//   RAVELMON_WORKER_HOST, RAVELMON_WORKER_PORT, RAVELMON_WORKER_USER, RAVELMON_WORKER_PASSWORD.
// Commands:
//   append CLIENT N [mixed]  appends N loan movements of 1,00 (the collection's way); "mixed"
//                          dates them out of order over a hundred days from 1/1/2027
//   correct-collection CLIENT MACHINE DATE ENTRADA SALIDA   corrects the machine's collection of
//                          DATE (ISO) at the client in the clients window's history: puts it
//                          into edit, types the counters, prints "editando", and once a line
//                          comes on its input saves it
//   delete-collection CLIENT MACHINE DATE [hold]   deletes that collection through the history's
//                          Delete, its question answered Yes; "hold": once the deletion has read
//                          the machine's collections in its transaction it prints "leidas" and
//                          waits for a line
//                          Both print "mensaje: TEXT" for each message, then "guardada" or
//                          "no guardada"
//   exec SQL               runs one statement and prints its first value, or "ok"
//   ledger-loop CLIENT     stores loan rows through the ledger page's book, for ever
//   hopper-loop MACHINE    stores hopper checks through the hopper ledger window's rules, for ever
//   save-loop TABLE N TAG  stores N records of a table with after-save rules through its window's
//                          own save (support/saves/after_save_drivers.h) as workstation TAG, once
//                          a line comes on its input (so that two start together), on the day the
//                          tests' clock stands at
//   save-breakdown CLIENT DATE HOUR MACHINE [hold]   saves one breakdown through the breakdown
//                          window's rules (an empty argument leaves that part of its key empty)
//                          and prints "guardada" or what refused it; "hold": once the row is
//                          written it prints "escrita" and waits for a line on its input to commit
//   post-loop DEVICE MODE TAG   stages a batch for the device and posts it, for ever. MODE "full":
//                          two collections (M001, M002 at client 00001) and a loan; "loans": the
//                          loan alone. Batch i of TAG is dated 1/1/2001 + TAG*2000 + i days and its
//                          loan (Haber 1,00) is concept "PRESTAMO TAG-i".
//   save-collection CLIENT MACHINE DATE ENTRADA SALIDA [BRUTO]   enters one new collection of
//                          the machine at the client on DATE (ISO, 10:00) through the new
//                          collection window's rules: picks it, types the readings (and the
//                          gross, when given), prints "elegida", and once a line comes on its
//                          input saves it through CollectionSave, every question answered OK as
//                          a workstation alone answers it; it prints "mensaje: TEXT" for each
//                          message the save showed, then "guardada" or "no guardada"; not saved,
//                          the next line saves again, or "cancelar" cancels the entry (it prints
//                          "cancelada"). Before saving, a line may also be
//                            "gprs N": the GPRS button, the board reading the typed counters with
//                              N coins of 0,10 in (ContEnt010);
//                            "arqueo [HOPPER B50 | -]": "Arqueo" opened as the window opens it; it
//                              prints "mostrado HOPPER B50" (the count shown, "mostrado vacío"
//                              without one), then stores HOPPER and the 50 euro notes, or deletes
//                              the count ("-" → "Sí");
//                          each prints "mensaje: TEXT" per message, then "hecho" or "no hecho"
//   enter-collection CLIENT MACHINE DATE ENTRADA SALIDA [BRUTO]   save-collection with the
//                          clients window's tables read first: once a line comes on its input it
//                          picks the machine, prints "elegida" and what the entry shows ("mostrado
//                          Entrada1/Salida1 EurBruto EurEmpresa EurLocal"), and goes on as
//                          save-collection
//   count-collection CLIENT MACHINE DATE HOPPER   opens the cash count of the stored collection
//                          as the history opens it, and once a line comes on its input stores
//                          the count with HOPPER through the count window's table (HOPPER "-":
//                          deletes it, "-" → "Sí"); prints
//                          "mensaje: TEXT" for each message, then "guardada" or "no guardada"
//   save-voucher MACHINE DEBE [hold]   once a line comes on its input, stores one load voucher of
//                          DEBE euros through the machine window's vouchers (its hopper row and
//                          the machine's hopper);
//   save-expense MACHINE DEBE [hold]   one expense through the machine window's expenses;
//                          both print "guardada" or what refused it; "hold": once written (its
//                          rules run) it prints "escrita" and waits for a line to commit
//   post-batch DEVICE MACHINE CLIENT DATE   stages a batch for the device (a collection of the
//                          machine at the client on DATE, ISO, with a hopper difference of 1,00
//                          and its days from the machine's latest collection;
//                          a loan of the client of 1,00; a load voucher of the machine of 1,00)
//                          and posts it; prints "grabadas N" or what refused it
//   install MACHINE CLIENT DATE [DESTINATION]   once a line comes on its input, installs the
//                          machine at the client on DATE (ISO) through the installation, the
//                          pending tax moved to the origin client (and the voucher balance to the
//                          DESTINATION machine, its questions answered Yes); prints "guardada" or
//                          what refused it
//   recompute-balances X   once a line comes on its input, runs the utilities' "Recalcular
//                          saldos"; prints "hecho" or what refused it
//   issue COMPANY FROM TO DATE   prepares the company's issuing of the collections FROM..TO (ISO)
//                          dated DATE and saves it through the issuing window's rules; prints
//                          "grabadas N" or what refused it
//   save-sundry TYPE COMPANY DESTINATION DATE TOTAL   saves one sundry invoice (TYPE G or I) through
//                          the sundry invoices window's entry, at the company's rate; prints
//                          "grabada NUMBER" or what refused it
//   undo-issuing COMPANY DATE   undoes the company's issuing of DATE (ISO) through "Deshacer una
//                          emisión", its question answered Yes (as user ANA); prints "deshecha N"
//                          or what refused it
//   issue-invoices COMPANY FROM TO   once a line comes on its input, prepares the company's
//                          invoices of the collections FROM to TO (ISO), dated TO, and saves them
//                          through the issuing; prints "grabadas N" or what refused it
// RAVELMON_WORKER_HOME names the installation folder (the device staging lives there).
// It prints "ready" once the database is open, and exits 0 when every operation succeeded.

#include <QSqlRecord>
#include <QThread>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/all_tables.h"
#include "collections/coin_counters.h"
#include "collections/collection_deletion.h"
#include "collections/collection_history.h"
#include "collections/collection_recompute.h"
#include "collections/cash_count.h"
#include "collections/collection_utilities.h"
#include "collections/device_staging.h"
#include "collections/device_transfer.h"
#include "collections/new_collection.h"
#include "invoicing/invoice_issuing.h"
#include "machines/hopper_ledger.h"
#include "machines/hopper_movements.h"
#include "machines/machine_installation.h"
#include "machines/machine_ledgers.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/issuing_undo.h"
#include "invoicing/sundry_invoices.h"
#include "parties/clients_hub.h"
#include "parties/ledger.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "service/breakdowns.h"
#include "support/saves/after_save_drivers.h"

using namespace ravelmon;

namespace {

DbConfig configFromEnvironment()
{
    DbConfig c;
    c.driver = qEnvironmentVariable("RAVELMON_WORKER_DRIVER", QStringLiteral("QSQLITE"));
    c.database = qEnvironmentVariable("RAVELMON_WORKER_DATABASE");
    c.host = qEnvironmentVariable("RAVELMON_WORKER_HOST");
    c.port = qEnvironmentVariableIntValue("RAVELMON_WORKER_PORT");
    c.user = qEnvironmentVariable("RAVELMON_WORKER_USER");
    c.password = qEnvironmentVariable("RAVELMON_WORKER_PASSWORD");
    return c;
}

void say(const QString &line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

void ready() { say(QStringLiteral("ready")); }

// A message shown: its lines, the blank ones left out (the test reads up to an empty line).
void sayMessage(const QString &text)
{
    say(QStringLiteral("mensaje: ") + text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1Char('\n')));
}

// Stores the record and prints "guardada", or what refused it.
void postAndSay(Dataset &d)
{
    try {
        d.post();
        say(QStringLiteral("guardada"));
    } catch (const UserError &e) {
        say(e.message());
    }
}

// Waits for the test's word on the input.
void awaitLine()
{
    std::string line;
    std::getline(std::cin, line);
}

// correct-collection and delete-collection: the history of the clients window, as its page
// wires it, on the client's collection of the machine and date.
void changeStoredCollection(Session &s, ScriptedMessageBox &msg, const QStringList &args)
{
    using namespace collections;
    test::logInSaver(s);
    parties::ClientsHub hub(s);
    hub.openMainTables();
    if (!hub.locateClient(args.value(2)))
        throw UserError(QStringLiteral("no existe el cliente"));
    hub.showPage(parties::PageHistorico);
    Dataset &h = hub.THistoricoRec();
    HistoryCorrections rules(s, h);
    HistoryRecomputations recomputations(s, rules);
    rules.setRecomputations(&recomputations);
    if (!h.locate(QStringList{QStringLiteral("Fecha"), QStringLiteral("Maquina")}, {dateFromIso(args.value(4)), args.value(3)}, {}))
        throw UserError(QStringLiteral("no existe la recaudación"));
    ready();
    bool done = false;
    if (args[1] == QLatin1String("correct-collection")) {
        if (!rules.startEdit())
            throw UserError(QStringLiteral("no se pudo editar: ") + msg.last());
        h.setValue(QStringLiteral("Entrada"), args.value(5).toDouble());
        rules.fieldLeft(HistoryField::Entrada);
        h.setValue(QStringLiteral("Salida"), args.value(6).toDouble());
        rules.fieldLeft(HistoryField::Salida);
        say(QStringLiteral("editando"));
        awaitLine();
        msg.clear();
        try {
            h.post();
            done = true;
        } catch (const UserError &e) {
            say(QStringLiteral("mensaje: ") + e.message());
        }
    } else {
        if (args.value(5) == QLatin1String("hold"))
            rules.TAntesRec().afterOpen.push_back([held = false](Dataset &) mutable {
                if (std::exchange(held, true))
                    return;
                say(QStringLiteral("leidas"));
                awaitLine();
            });
        msg.clear();
        done = CollectionDeletion(s, rules).run();
    }
    for (const auto &shown : msg.shown())
        sayMessage(shown.text);
    say(done ? QStringLiteral("guardada") : QStringLiteral("no guardada"));
}

// "arqueo …" of the entry: the count window's table of the entry's count, as TFArqueos opens it.
bool countOnEntry(Session &s, collections::NewCollectionEntry &entry, const QStringList &words)
{
    using collections::CashCount;
    CashCount count(s, CashCount::Mode::NewCollection, entry.reca().currentRecord(), true, &entry.ownRows());
    Dataset arqueos(count.rows(), QStringLiteral("Arqueos"));
    count.attach(arqueos, [&entry](const QVariantMap &columns) {
        for (auto it = columns.begin(); it != columns.end(); ++it)
            entry.reca().setValue(it.key(), it.value());
    });
    arqueos.open();
    const auto shown = [&](const char *f) { return arqueos.field(QLatin1String(f)).displayText(); };
    say(arqueos.isEmpty() ? QStringLiteral("mostrado vacío") : QStringLiteral("mostrado %1 %2").arg(shown("Hopper"), shown("50Euros")));
    try {
        if (words.value(1) == QLatin1String("-")) {
            if (arqueos.isEmpty())
                return false;
            arqueos.remove();
            return true;
        }
        if (words.size() < 3)
            return true;
        arqueos.isEmpty() ? arqueos.append() : arqueos.edit();
        arqueos.setValue(QStringLiteral("Hopper"), QVariant::fromValue(Money::fromDouble(words.value(1).toDouble())));
        arqueos.setValue(QStringLiteral("50Euros"), QVariant::fromValue(Money::fromDouble(words.value(2).toDouble())));
        arqueos.post();
        return true;
    } catch (const Abort &) {
    } catch (const UserError &e) {
        s.msg().error(e.message());
    }
    return false;
}

// The company's issuing of the collections FROM..TO dated DATE, saved through the issuing's
// rules: "grabadas N" or what refused it.
QString issued(Session &s, ScriptedMessageBox &msg, const QString &company, const QDate &from, const QDate &to, const QDate &date)
{
    try {
        invoicing::InvoiceIssuing hub(s);
        hub.begin();
        invoicing::IssuingChoice c;
        c.empresa = company;
        c.desde = from;
        c.hasta = to;
        c.fechaFra = date;
        if (!hub.prepare(c))
            throw UserError(QStringLiteral("no se han preparado: ") + msg.last());
        return QStringLiteral("grabadas %1").arg(hub.save());
    } catch (const UserError &e) {
        return e.message();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("uso: ravelmon_test_worker append CLIENTE N | ledger-loop CLIENTE | hopper-loop MAQUINA | idle X\n", stderr);
        return 2;
    }
    const QString cmd = args[1];
    Schema schema;
    declareAllTables(schema);
    ScriptedMessageBox msg;
    Clock realClock;
    FixedClock testsClock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    const bool saving = cmd == QLatin1String("save-loop") || cmd == QLatin1String("save-breakdown")
                        || cmd == QLatin1String("save-collection") || cmd == QLatin1String("enter-collection")
                        || cmd == QLatin1String("count-collection");
    Session s(AppPaths(qEnvironmentVariable("RAVELMON_WORKER_HOME", qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")))),
              schema, msg, saving ? static_cast<Clock &>(testsClock) : realClock);
    int failures = 0;
    try {
        s.useMainDatabase(configFromEnvironment());
        s.db().open();
        if (cmd == QLatin1String("append")) {
            ready();
            const int n = args.value(3).toInt();
            const bool mixed = args.value(4) == QLatin1String("mixed");
            for (int i = 0; i < n; ++i) {
                const QDate fecha = mixed ? QDate(2027, 1, 1).addDays((i * 37 + qApp->applicationPid()) % 100) : QDate(2026, 12, 13);
                try {
                    parties::appendMovement(s.db(), parties::LedgerKind::Prestamos, args[2],
                                            {fecha, QStringLiteral("PRESTAMO"), Money::fromDouble(1), Money()});
                } catch (const UserError &e) {
                    ++failures;
                    QTextStream(stderr) << e.message() << '\n';
                }
            }
        } else if (cmd == QLatin1String("correct-collection") || cmd == QLatin1String("delete-collection")) {
            changeStoredCollection(s, msg, args);
        } else if (cmd == QLatin1String("ledger-loop")) {
            Dataset clientes(s.db(), QStringLiteral("Clientes"));
            clientes.open();
            if (!clientes.findKey({args[2]}))
                throw UserError(QStringLiteral("no existe el cliente"));
            parties::LedgerBook book(s.db(), msg, parties::LedgerKind::Prestamos, clientes);
            book.open();
            ready();
            for (int i = 0;; ++i) {
                Dataset &d = book.dataset();
                d.append();
                d.setValue(QStringLiteral("Fecha"), QDate(2026, 1, 1).addDays(i % 300));
                d.setValue(QStringLiteral("Concepto"), QStringLiteral("PRESTAMO"));
                d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(1 + i % 7)));
                d.post();
            }
        } else if (cmd == QLatin1String("post-loop")) {
            const QString device = args[2];
            const bool full = args.value(3) == QLatin1String("full");
            const int tag = args.value(4).toInt();
            Database &aux = collections::stagingDatabase(s);
            ready();
            for (int i = 0;; ++i) {
                const QDate fecha = QDate(2001, 1, 1).addDays(tag * 2000 + i);
                {
                    Transaction t(aux);
                    if (full) {
                        for (const char *m : {"M001", "M002"})
                            execute(aux, QStringLiteral("INSERT INTO %1 (Fecha, CodLocal, Maquina, Hora, Empresa, Entrada, Salida)"
                                                        " VALUES (:f, '00001', :m, '10:00:00', 'E1', 100, 50)")
                                             .arg(collections::stagingTable("RecPDA", device)),
                                    {{QStringLiteral(":f"), fecha}, {QStringLiteral(":m"), QString::fromLatin1(m)}});
                    }
                    execute(aux, QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber) VALUES ('00001', :f, :c, 0, 1)")
                                     .arg(collections::stagingTable("PrePDA", device)),
                            {{QStringLiteral(":f"), fecha}, {QStringLiteral(":c"), QStringLiteral("PRESTAMO %1-%2").arg(tag).arg(i)}});
                    t.commit();
                }
                collections::DevicePosting(s).post(device);
            }
        } else if (cmd == QLatin1String("exec")) {
            // One statement, its first value printed ("ok" when it gives none), the database
            // opened and closed as a workstation does.
            SqlQuery q(s.db(), args[2]);
            q.exec(QStringLiteral("ejecutando la orden del test"));
            say(q.next() ? q.value(0).toString() : QStringLiteral("ok"));
        } else if (cmd == QLatin1String("idle")) {
            // A workstation that only has the database open, until it is killed.
            ready();
            for (;;)
                QThread::sleep(1);
        } else if (cmd == QLatin1String("save-loop")) {
            const auto drivers = test::afterSaveDrivers();
            const auto driver = drivers.find(args[2]);
            if (driver == drivers.end())
                throw UserError(QStringLiteral("no se sabe guardar en la tabla ") + args[2]);
            test::logInSaver(s);
            test::Ruled ruled = driver->second.prepare(s);
            const int n = args.value(3).toInt(), tag = args.value(4).toInt();
            ready();
            awaitLine();
            for (int i = 0; i < n; ++i) {
                try {
                    ruled.store(tag, i);
                } catch (const UserError &e) {
                    ++failures;
                    QTextStream(stderr) << args[2] << ' ' << tag << '-' << i << ": " << e.message() << '\n';
                    if (ruled.ds->isEditing())
                        ruled.ds->cancel();
                }
            }
        } else if (cmd == QLatin1String("save-breakdown")) {
            Dataset averias(s.db(), QStringLiteral("Averias"));
            service::BreakdownEditor rules(s, averias);
            averias.open();
            if (args.value(6) == QLatin1String("hold"))
                averias.afterPost.push_back([](Dataset &) {
                    say(QStringLiteral("escrita"));
                    awaitLine();
                });
            ready();
            averias.append();
            const auto part = [&](int at, const QVariant &v) { return args.value(at).isEmpty() ? QVariant() : v; };
            averias.setValue(QStringLiteral("Cliente"), part(2, args.value(2)));
            averias.setValue(QStringLiteral("Fecha"), part(3, dateFromIso(args.value(3))));
            averias.setValue(QStringLiteral("Hora"), part(4, QTime::fromString(args.value(4), Qt::ISODate)));
            averias.setValue(QStringLiteral("Maquina"), part(5, args.value(5)));
            postAndSay(averias);
        } else if (cmd == QLatin1String("save-collection") || cmd == QLatin1String("enter-collection")) {
            const bool waits = cmd == QLatin1String("enter-collection");
            Dataset clientes(s.db(), QStringLiteral("Clientes"));
            clientes.open();
            if (!clientes.findKey({args[2]}))
                throw UserError(QStringLiteral("no existe el cliente"));
            Dataset maquinas(s.db(), QStringLiteral("MAQUINAS"));
            maquinas.setFilter(QStringLiteral("Local = :l"), {{QStringLiteral(":l"), args[2]}});
            maquinas.open();
            if (!maquinas.locate(QStringLiteral("Codigo"), args[3]))
                throw UserError(QStringLiteral("la máquina no está en el cliente"));
            collections::NewCollectionEntry entry(s, clientes, maquinas);
            ready();
            if (waits)
                awaitLine();
            if (!entry.pick(dateFromIso(args.value(4)), QStringLiteral("10:00:00")))
                throw UserError(QStringLiteral("no se pudo elegir la máquina: ") + msg.last());
            entry.reca().setValue(QStringLiteral("Entrada"), args.value(5).toDouble());
            entry.reca().setValue(QStringLiteral("Salida"), args.value(6).toDouble());
            entry.readingLeft();
            if (!args.value(7).isEmpty())
                entry.reca().setValue(QStringLiteral("EurBruto"), QVariant::fromValue(Money::fromDouble(args.value(7).toDouble())));
            entry.amountsLeft();
            msg.clear();
            say(QStringLiteral("elegida"));
            if (waits) {
                const auto shown = [](Dataset &d, const char *f) { return d.field(QLatin1String(f)).displayText(); };
                say(QStringLiteral("mostrado %1/%2 %3 %4 %5")
                        .arg(shown(maquinas, "Entrada1"), shown(maquinas, "Salida1"), shown(entry.reca(), "EurBruto"),
                             shown(entry.reca(), "EurEmpresa"), shown(entry.reca(), "EurLocal")));
            }
            for (bool saved = false; !saved;) {
                std::string line;
                if (!std::getline(std::cin, line))
                    break;
                msg.clear();
                if (line == "cancelar") {
                    entry.cancel();
                    say(QStringLiteral("cancelada"));
                    break;
                }
                const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (words.value(0) == QLatin1String("gprs") || words.value(0) == QLatin1String("arqueo")) {
                    bool done = false;
                    if (words[0] == QLatin1String("gprs")) {
                        const int coins = words.value(1).toInt();
                        entry.setReadingSource([&args, coins](const QString &, const QDate &, const QTime &) {
                            collections::CoinReading r;
                            r.entrada = args.value(5).toLongLong();
                            r.salida = args.value(6).toLongLong();
                            r.ent[0] = coins;
                            return std::optional(r);
                        });
                        done = entry.fetch();
                    } else {
                        done = countOnEntry(s, entry, words);
                        entry.amountsLeft();   // as the window does once its count closes
                    }
                    for (const auto &shown : msg.shown())
                        sayMessage(shown.text);
                    say(done ? QStringLiteral("hecho") : QStringLiteral("no hecho"));
                    continue;
                }
                saved = entry.save();
                for (const auto &shown : msg.shown())
                    sayMessage(shown.text);
                say(saved ? QStringLiteral("guardada") : QStringLiteral("no guardada"));
            }
        } else if (cmd == QLatin1String("count-collection")) {
            const QString client = args[2], machine = args.value(3);
            const QDate fecha = dateFromIso(args.value(4));
            SqlQuery c(s.db(), QStringLiteral("SELECT EurBruto, Factura, CtrLec1, Picos, PicosReal FROM Recauda "
                                              "WHERE Fecha = :f AND CodLocal = :l AND Maquina = :m"));
            c.bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":l"), client).bind(QStringLiteral(":m"), machine).exec();
            if (!c.next())
                throw UserError(QStringLiteral("no existe la recaudación"));
            QVariantMap collection{{QStringLiteral("Maquina"), machine}, {QStringLiteral("CodLocal"), client},
                                   {QStringLiteral("Fecha"), fecha}};
            for (int i = 0; i < 5; ++i)
                collection.insert(c.record().fieldName(i), c.value(i));
            collections::CashCount count(s, collections::CashCount::Mode::History, collection);
            Dataset arqueos(s.db(), QStringLiteral("Arqueos"));
            count.attach(arqueos, {});
            arqueos.open();
            ready();
            awaitLine();
            msg.clear();
            bool saved = false;
            try {
                if (args.value(5) == QLatin1String("-")) {
                    arqueos.remove();
                } else {
                    arqueos.isEmpty() ? arqueos.append() : arqueos.edit();
                    arqueos.setValue(QStringLiteral("Hopper"), QVariant::fromValue(Money::fromDouble(args.value(5).toDouble())));
                    arqueos.post();
                }
                saved = true;
            } catch (const Abort &) {
            } catch (const UserError &e) {
                msg.error(e.message());
            }
            for (const auto &shown : msg.shown())
                sayMessage(shown.text);
            say(saved ? QStringLiteral("guardada") : QStringLiteral("no guardada"));
        } else if (cmd == QLatin1String("save-voucher") || cmd == QLatin1String("save-expense")) {
            Dataset maquinas(s.db(), QStringLiteral("MAQUINAS"));
            maquinas.open();
            if (!maquinas.findKey({args[2]}))
                throw UserError(QStringLiteral("no existe la máquina"));
            std::unique_ptr<machines::MachineLedger> ledger;
            if (cmd == QLatin1String("save-voucher"))
                ledger = std::make_unique<machines::LoadVouchers>(s, maquinas);
            else
                ledger = std::make_unique<machines::MachineExpenses>(s, maquinas);
            ledger->open();
            Dataset &d = ledger->dataset();
            if (args.value(4) == QLatin1String("hold"))
                d.afterPost.push_back([](Dataset &) {
                    say(QStringLiteral("escrita"));
                    awaitLine();
                });
            ready();
            awaitLine();
            d.append();
            if (cmd == QLatin1String("save-expense"))
                d.setValue(QStringLiteral("Concepto"), QStringLiteral("REPARACION"));
            d.setValue(QStringLiteral("Debe"), QVariant::fromValue(Money::fromDouble(args.value(3).toDouble())));
            postAndSay(d);
        } else if (cmd == QLatin1String("post-batch")) {
            const QString device = args[2], machine = args.value(3), client = args.value(4);
            const QDate fecha = dateFromIso(args.value(5));
            Database &aux = collections::stagingDatabase(s);
            {
                Transaction t(aux);
                // The days a device counts from the machine's latest collection.
                const QDate latest = scalar(s.db(), QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE Maquina = :m"),
                                            {{QStringLiteral(":m"), machine}})
                                         .toDate();
                const QVariantMap binds{{QStringLiteral(":f"), fecha}, {QStringLiteral(":m"), machine}, {QStringLiteral(":c"), client}};
                QVariantMap collection = binds;
                collection.insert(QStringLiteral(":d"), double(latest.daysTo(fecha)));
                execute(aux, QStringLiteral("INSERT INTO %1 (Fecha, CodLocal, Maquina, Hora, Empresa, Tipo, Entrada, Salida, EurBruto, "
                                            "Diferencia, TPendiente, Dias, DiasMedias) "
                                            "VALUES (:f, :c, :m, '10:00:00', 'A', 'B', 100, 50, 10, 1, 1, :d, :d)")
                                 .arg(collections::stagingTable("RecPDA", device)),
                        collection);
                execute(aux, QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber) VALUES (:c, :f, 'PRESTAMO', 0, 1)")
                                 .arg(collections::stagingTable("PrePDA", device)),
                        binds);
                execute(aux, QStringLiteral("INSERT INTO %1 (Maquina, Fecha, Hora, Local, Debe, Haber) VALUES (:m, :f, '11:00:00', :c, 1, 0)")
                                 .arg(collections::stagingTable("CarMaqPDA", device)),
                        binds);
                t.commit();
            }
            ready();
            try {
                say(QStringLiteral("grabadas %1").arg(collections::DevicePosting(s).post(device)));
            } catch (const UserError &e) {
                say(e.message());
            }
        } else if (cmd == QLatin1String("install")) {
            test::logInSaver(s);
            machines::InstallChoices choices;
            choices.fecha = dateFromIso(args.value(4));
            choices.saldoTasas = true;
            choices.maquinaDestino = args.value(5);
            choices.saldoVales2 = !choices.maquinaDestino.isEmpty();
            ready();
            awaitLine();
            try {
                say(machines::MachineInstallation(s).install(args[2], args.value(3), choices) ? QStringLiteral("guardada")
                                                                                             : msg.last());
            } catch (const UserError &e) {
                say(e.message());
            }
        } else if (cmd == QLatin1String("issue-invoices")) {
            test::logInSaver(s);
            ready();
            awaitLine();
            say(issued(s, msg, args[2], dateFromIso(args.value(3)), dateFromIso(args.value(4)), dateFromIso(args.value(4))));
        } else if (cmd == QLatin1String("recompute-balances")) {
            test::logInSaver(s);
            ready();
            awaitLine();
            try {
                collections::CollectionUtilities(s).recomputeBalances();
                say(QStringLiteral("hecho"));
            } catch (const UserError &e) {
                say(e.message());
            }
        } else if (cmd == QLatin1String("issue")) {
            ready();
            say(issued(s, msg, args.value(2), dateFromIso(args.value(3)), dateFromIso(args.value(4)), dateFromIso(args.value(5))));
        } else if (cmd == QLatin1String("save-sundry")) {
            ready();
            try {
                invoicing::SundryInvoices hub(s);
                invoicing::SundryEntry e;
                e.tipo = invoicing::sundryTypeOf(args.value(2));
                e.empresa = args.value(3);
                e.destino = args.value(4);
                e.fecha = dateFromIso(args.value(5));
                e.concepto = QStringLiteral("VARIOS");
                e.total = Money::fromDouble(args.value(6).toDouble());
                const invoicing::SundryAmounts a = invoicing::sundryFromTotal(e.total, hub.rateOf(e.empresa).value_or(0));
                e.base = a.base;
                e.tax = a.tax;
                const QString numFra = hub.save(e);
                say(numFra.isEmpty() ? msg.last() : QStringLiteral("grabada ") + numFra);
            } catch (const UserError &e) {
                say(e.message());
            }
        } else if (cmd == QLatin1String("undo-issuing")) {
            test::logInSaver(s);
            ready();
            try {
                const UtilityResult r = invoicing::IssuingUndo(s).undo(dateFromIso(args.value(3)), args.value(2));
                say(QStringLiteral("deshecha %1").arg(r.rows.size()));
            } catch (const UserError &e) {
                say(e.message());
            }
        } else if (cmd == QLatin1String("hopper-loop")) {
            Dataset maquinas(s.db(), QStringLiteral("MAQUINAS"));
            maquinas.open();
            if (!maquinas.findKey({args[2]}))
                throw UserError(QStringLiteral("no existe la máquina"));
            machines::HopperMovements h(s, maquinas);
            h.show();
            ready();
            for (int i = 0;; ++i) {
                h.newMovement();
                h.ledger().setValue(QStringLiteral("Concepto"), i % 3 ? machines::hopper::CargaRecaudador : machines::hopper::ChequeoHopper);
                h.ledger().setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDouble(5 + i % 11)));
                h.save();
            }
        }
    } catch (const UserError &e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
