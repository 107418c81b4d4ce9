#include <gtest/gtest.h>

#include "collections/device_files.h"
#include "collections/device_notices.h"
#include "collections/device_review.h"
#include "collections/device_route.h"
#include "collections/device_staging.h"
#include "collections/device_transfer.h"
#include "collections/device_world.h"
#include "parties/ledger.h"
#include "platform/errors.h"
#include "support/ftp_server.h"
#include "support/invariants.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <optional>

using namespace ravelmon;
using namespace ravelmon::collections;
using ravelmon::test::TestEnv;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }

QByteArray fileAt(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class DeviceFtp : public ::testing::Test {
protected:
    // Every fetch and posting ends with the office sound.
    void TearDown() override
    {
        if (!IsSkipped()) {
            EXPECT_EQ(test::brokenInvariants(env.db()), QStringList());
        }
    }
    void SetUp() override
    {
        server.start();
        if (HasFatalFailure() || IsSkipped())
            return;
        seed(env);
    }
    void seed(TestEnv &e)
    {
        test::seedReviewWorld(e);
        const FtpAccount a = server.account();
        execute(e.db(), S("UPDATE Perundal SET ID = 'X', FTPDISPOSITIVOS = 1, DIRFTP = :h, USUARIOFTP = :u, PASSFTP = :p"),
                {{S(":h"), a.host}, {S(":u"), a.user}, {S(":p"), a.password}});
        execute(e.db(), S("UPDATE MAQUINAS SET Local = '00001', Entrada1 = 1000"));
        parties::appendMovement(e.db(), parties::LedgerKind::Vales, S("00001"), {QDate(2026, 11, 1), S("VALE"), Money::fromInt(10), {}, {}});
    }
    FtpClient ftp() { return FtpClient(deviceFtpAccount(env.session())); }
    QByteArray deviceAnswer(const char *device)
    {
        DeviceFile f;
        f.installation = S("X");
        f.device = S(device);
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
            << QVariantList{QDate(2026, 12, 10), S("00001"), S("M001"), 1300.0, 900.0, test::euros(4000)};
        f.add(S("ValPDA"), {S("Cliente"), S("Fecha"), S("Debe"), S("Haber")}).rows
            << QVariantList{S("00001"), QDate(2026, 12, 10), test::euros(0), test::euros(400)};
        return writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); });
    }
    test::FtpServer server;
    TestEnv env;
};

TEST_F(DeviceFtp, ClientListsDownloadsUploadsAndDeletes)
{
    const FtpClient c = ftp();
    c.upload(S("outPC"), S("a b.txt"), QByteArray("uno\r\ndos\r\n"));
    writeFile(server.local(S("outPC/z.txt")), "z");
    EXPECT_EQ((QStringList{S("a b.txt"), S("z.txt")}), c.list(S("outPC")));
    EXPECT_EQ(QByteArray("uno\r\ndos\r\n"), c.download(S("outPC"), S("a b.txt")));
    c.upload(S("outPC"), S("a b.txt"), QByteArray("otro"));   // replaces
    EXPECT_EQ(QByteArray("otro"), fileAt(server.local(S("outPC/a b.txt"))));
    c.remove(S("outPC"), S("a b.txt"));
    EXPECT_EQ(QStringList{S("z.txt")}, c.list(S("outPC")));
}

TEST_F(DeviceFtp, RefusedLoginStoppedServerAndMissingAccountFailWithAClearMessage)
{
    FtpAccount wrong = server.account();
    wrong.password = S("no-es-la-clave");
    // A loopback port nothing listens on stands for a stopped server.
    const FtpAccount stopped{S("127.0.0.1:1"), server.account().user, S("clave-oculta")};
    struct Case {
        const char *name;
        FtpAccount account;
        const char *expected;
    } cases[] = {
        {"refused login", wrong, "usuario o contraseña no aceptados"},
        {"stopped server", stopped, "el servidor no responde"},
        {"no account", FtpAccount{}, "No está configurado el servidor FTP"},
    };
    for (const auto &c : cases) {
        try {
            FtpClient(c.account).list(S("inPC"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const UserError &e) {
            EXPECT_TRUE(e.message().contains(S(c.expected))) << c.name << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(c.account.password.isEmpty() ? S("\x01") : c.account.password)) << c.name;
        }
    }
    // A file that is not there is told as such, with the server's own reply.
    try {
        ftp().download(S("inPC"), S("no-esta.txt"));
        ADD_FAILURE() << "a missing file was downloaded";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().contains(S("el fichero no existe en el servidor (respuesta del servidor: 550"))) << e.message().toStdString();
    }
}

TEST_F(DeviceFtp, RouteOutAndDeviceDataBackIntoTheMainTables)
{
    RouteExport route(env.session());
    EXPECT_FALSE(route.canAdd(S("003")));
    EXPECT_EQ(S("XDIS003.txt"), route.exportRoute({.device = S("003")}, ftp()));
    const auto layout = [this](const QString &s) { return routeSectionLayout(env.session(), s); };
    const DeviceFile sent = readDeviceFile(fileAt(server.local(S("outPC/XDIS003.txt"))), S("XDIS003.txt"), layout);
    EXPECT_EQ(1, sent.section(S("MAQUINAS"))->rows.size());
    EXPECT_FALSE(QFile::exists(env.session().paths().disDir() + S("/XDIS003.txt")));

    // "Agregar": another client joins the file already sent.
    test::addClient(env.db(), S("00002"), S("BAR DOS"), S("E1"));
    execute(env.db(), S("UPDATE Clientes SET Zona = 'SUR' WHERE Codigo = '00002'"));
    EXPECT_TRUE(route.canAdd(S("003")));
    route.addRoute({.device = S("003"), .zona = S("SUR")}, ftp());
    const DeviceFile both = readDeviceFile(fileAt(server.local(S("outPC/XDIS003.txt"))), S("XDIS003.txt"), layout);
    EXPECT_EQ(2, both.section(S("Clientes"))->rows.size());

    writeFile(server.local(S("inPC/XDIS003.txt")), deviceAnswer("003"));
    writeFile(server.local(S("inPC/XDIS004.txt")), deviceAnswer("004"));   // another device's, left alone
    const auto r = DeviceImport(env.session(), ftp()).run(S("003"), DeviceType::Android);
    EXPECT_EQ(QStringList{S("XDIS003.txt")}, r.staged);
    EXPECT_FALSE(QFile::exists(server.local(S("inPC/XDIS003.txt"))));
    EXPECT_TRUE(QFile::exists(server.local(S("inPC/XDIS004.txt"))));

    EXPECT_EQ(1, DevicePosting(env.session()).post(S("003")));
    EXPECT_EQ(1300.0, scalar(env.db(), S("SELECT Entrada1 FROM MAQUINAS")).toDouble());
    EXPECT_EQ(Money::fromInt(6), Money::fromDb(scalar(env.db(), S("SELECT Saldo FROM Vales ORDER BY Id DESC LIMIT 1"))));
}

TEST_F(DeviceFtp, AMalformedFileStaysOnTheServerAndAFailedUploadStaysInDis)
{
    const QByteArray good = deviceAnswer("003");
    QByteArray cut = good;
    cut.chop(5);   // the end mark lost on the way
    QByteArray latin1 = good, nul = good, tooLong = good;
    latin1.replace("00001*M001", "00001*M\xd1" "01");
    nul.replace("00001*M001", QByteArray("00001*M0\0" "1", 10));
    tooLong.replace("00001*M001", "00001*M" + QByteArray(1 << 20, '1'));
    const struct {
        const char *name;
        QByteArray data;
        const char *expected;
    } cases[] = {
        {"cut", cut, "cortado"}, {"latin-1", latin1, "UTF-8"}, {"nul byte", nul, "nulo"}, {"longer than its column", tooLong, "admite"}};
    for (const auto &c : cases) {
        writeFile(server.local(S("inPC/XDIS003.txt")), c.data);
        try {
            DeviceImport(env.session(), ftp()).run(S("003"), DeviceType::Android);
            ADD_FAILURE() << c.name << ": staged";
        } catch (const UserError &e) {
            EXPECT_TRUE(e.message().contains(S("XDIS003.txt"))) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(S(c.expected))) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(c.data, fileAt(server.local(S("inPC/XDIS003.txt")))) << c.name << ": the file must stay on the server";
        EXPECT_EQ(0, scalar(stagingDatabase(env.session()), S("SELECT COUNT(*) FROM RecPDA003")).toInt()) << c.name;
    }

    FtpAccount wrong = server.account();
    wrong.password = S("no-es-la-clave");
    RouteExport route(env.session());
    try {
        route.exportRoute({.device = S("005")}, FtpClient(wrong));
        ADD_FAILURE() << "a refused upload counted as sent";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().contains(S("queda en la carpeta DIS"))) << e.message().toStdString();
    }
    EXPECT_TRUE(QFile::exists(env.session().paths().disDir() + S("/XDIS005.txt")));
    EXPECT_FALSE(route.canAdd(S("005")));
}

// A device's day: its collections, loans and a note (a section without rows left out), then
// what `more` adds, as the device writes them.
QByteArray dayFile(TestEnv &e, const QList<QVariantList> &collections, const QList<QVariantList> &loans, const char *note = "FALTA PAPEL",
                   const std::function<void(DeviceFile &)> &more = {})
{
    DeviceFile f;
    f.installation = S("X");
    f.device = S("003");
    if (!collections.isEmpty())
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows = collections;
    if (!loans.isEmpty())
        f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Debe"), S("Haber")}).rows = loans;
    if (note)
        f.add(S("AviPDA"), {S("Fecha"), S("CodigoCli"), S("Maquina"), S("Nota")}).rows
            << QVariantList{QDate(2026, 12, 10), S("00001"), S("M001"), S(note)};
    if (more)
        more(f);
    return writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
}

// Sections a case adds to a day's file.
std::function<void(DeviceFile &)> sectionOf(const char *name, const QStringList &columns, const QList<QVariantList> &rows)
{
    return [=](DeviceFile &f) { f.add(S(name), columns).rows = rows; };
}

// Whatever a row names that the main tables would not take, a machine's collection twice in the
// file, and a row of a keyed table whose key is staged or stored already, refuses its file naming the line: nothing of it is staged, nothing of it
// reaches the ledgers, and the file waits on the server until it is set aside, which lets the
// device's next file in.
TEST_F(DeviceFtp, ARowTheMainTablesWouldNotTakeRefusesItsFileByLineUntilTheFileIsSetAside)
{
    const QDate day(2026, 12, 10);
    const QVariantList collection{day, S("00001"), S("M001"), 1300.0, 900.0, test::euros(4000)};
    const QVariantList loan{S("00001"), day, S("PRESTAMO"), test::euros(0), test::euros(1000)};
    const auto with = [](QVariantList row, int at, const QVariant &v) {
        row[at] = v;
        return row;
    };
    // Lines: 1 header, 2-3 the collections' section, 4 the first collection; the loans' section
    // follows the collections.
    const QStringList breakdown{S("Cliente"), S("Fecha"), S("Hora"), S("Maquina"), S("Tipo")};
    const QStringList count{S("CodMaquina"), S("Fecha"), S("CodLocal"), S("Fallos")};
    const auto cashCount = sectionOf("ArqPDA", count, {{S("M001"), day, S("00001"), test::euros(100)}});
    // Lines: 1 header, 2-4 the collection, 5-7 the loan, 8-10 the note; a section added by a
    // case has its first row at 13.
    struct Case {
        const char *name;
        QList<QVariantList> collections, loans;
        std::function<void(TestEnv &)> before;
        int line;
        const char *expected;
        std::function<void(DeviceFile &)> more = {};
        const char *note = "FALTA PAPEL";
    } cases[] = {
        {"two breakdowns of one machine, day and hour", {collection}, {loan}, nullptr, 14,
         "Avería del 10/12/2026, cliente 00001, máquina M001: su clave (Cliente «00001», Fecha «2026-12-10», Hora «10:00:00», "
         "Maquina «M001») es la de la línea 13",
         sectionOf("AvePDA", breakdown,
                   {{S("00001"), day, QTime(10, 0), S("M001"), S("BILLETERO")}, {S("00001"), day, QTime(10, 0), S("M001"), S("HOPPER")}})},
        {"a cash count of a day staged already from another file", {collection}, {loan},
         [&](TestEnv &e) {
             DeviceImport(e.session(), FtpClient({})).stage(S("003"), DeviceType::Android, S("XDIS003_0.txt"),
                                                             dayFile(e, {}, {}, nullptr, cashCount));
         },
         13,
         "Arqueo del 10/12/2026, cliente 00001, máquina M001: su clave (CodMaquina «M001», Fecha «2026-12-10») ya está en el "
         "fichero auxiliar del dispositivo 003, traída por otro fichero",
         sectionOf("ArqPDA", count, {{S("M001"), day, S("00001"), test::euros(200)}})},
        {"a file of only a collection's companions, for a client and machine the office does not have", {}, {}, nullptr, 4,
         "el cliente 77777 no existe",
         [&](DeviceFile &f) {
             f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
                 << QVariantList{S("9999"), day, S("77777"), S("PLACA CAMBIADA")};
             f.add(S("ContadoresAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("ContEnt100")}).rows
                 << QVariantList{S("9999"), day, S("77777"), 12LL};
         },
         nullptr},
        {"a collection's companions without their collection", {}, {}, nullptr, 4,
         "Memoria de placa del 10/12/2026, cliente 00001, máquina M001: su recaudación no viene en el fichero ni está en el fichero "
         "auxiliar del dispositivo 003; nada la grabaría",
         sectionOf("AuxPlacaAux", {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}, {{S("M001"), day, S("00001"), S("PLACA")}}),
         nullptr},
        {"a load voucher of a machine under a client it is not installed at", {collection}, {loan}, nullptr, 13,
         "la máquina M001 está instalada en el cliente 00001 (BAR UNO), no en el 00002 (BAR DOS)",
         sectionOf("CarMaqPDA", {S("Maquina"), S("Local"), S("Fecha"), S("Debe")}, {{S("M001"), S("00002"), day, test::euros(5000)}})},
        {"a machine installed at another client", {collection, with(collection, 2, S("0004"))}, {loan}, nullptr, 5,
         "la máquina 0004 está instalada en el cliente 00002 (BAR DOS), no en el 00001 (BAR UNO)"},
        {"a machine the office does not have", {collection, with(collection, 2, S("9999"))}, {loan}, nullptr, 5,
         "la máquina 9999 no existe"},
        {"a loan of a client the office does not have", {collection}, {loan, with(loan, 0, S("77777"))}, nullptr, 8,
         "el cliente 77777 no existe"},
        {"a loan beyond what an amount may be", {collection}, {loan, with(loan, 4, test::euros(250000000))}, nullptr, 8,
         "el campo Haber tiene «2500000.0000», fuera de lo admitido para importes"},
        {"a date of another century", {collection, with(collection, 0, QDate(2150, 1, 1))}, {loan}, nullptr, 5,
         "el campo Fecha tiene «2150-01-01», fuera de lo admitido para fechas"},
        {"a machine's collection twice in the file", {collection, with(collection, 3, 1400.0)}, {loan}, nullptr, 5,
         "la máquina M001 tiene otra recaudación del 10/12/2026 en la línea 4"},
        {"a cash count of a machine and day the office has counted already", {collection}, {loan},
         [&](TestEnv &e) { execute(e.db(), S("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal) VALUES ('M001', '2026-12-10', '00001')")); },
         13,
         "Arqueo del 10/12/2026, cliente 00001, máquina M001: su clave (CodMaquina «M001», Fecha «2026-12-10») ya está grabada en "
         "Arqueos",
         cashCount},
    };
    const auto another = [](TestEnv &e) {
        test::addClient(e.db(), S("00002"), S("BAR DOS"), S("E1"));
        test::addMachine(e.db(), S("0004"), S("CIRSA"), S("E1"));
        execute(e.db(), S("UPDATE MAQUINAS SET Local = '00002' WHERE Codigo = '0004'"));
    };
    another(env);
    const QStringList counted{S("Recauda"), S("PrestamosRec"), S("Avisos"), S("Ingresos"), S("AuxPlacaAux")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal leaves the office as it was: only a case that changes it first needs its own.
        std::optional<TestEnv> own;
        TestEnv &e = c.before ? own.emplace() : env;
        if (c.before) {
            seed(e);
            another(e);
            c.before(e);
        }
        if (HasFatalFailure())
            return;
        QStringList before;
        for (const QString &t : counted)
            before << t + QLatin1Char('=') + scalar(e.db(), S("SELECT COUNT(*) FROM ") + t).toString();
        for (const char *p : {"RecPDA003", "PrePDA003", "AviPDA003"})
            before << S(p) + QLatin1Char('=') + scalar(stagingDatabase(e.session()), S("SELECT COUNT(*) FROM ") + S(p)).toString();

        const QByteArray file = dayFile(e, c.collections, c.loans, c.note, c.more);
        writeFile(server.local(S("inPC/XDIS003.txt")), file);
        DeviceImport imp(e.session(), FtpClient(deviceFtpAccount(e.session())));
        try {
            imp.run(S("003"), DeviceType::Android);
            ADD_FAILURE() << "staged";
        } catch (const UserError &err) {
            EXPECT_EQ(S("Fichero XDIS003.txt no válido, línea %1: ").arg(c.line), err.message().left(err.message().indexOf(S(": ")) + 2));
            EXPECT_TRUE(err.message().contains(S(c.expected))) << err.message().toStdString();
        }
        QStringList after;
        for (const QString &t : counted)
            after << t + QLatin1Char('=') + scalar(e.db(), S("SELECT COUNT(*) FROM ") + t).toString();
        for (const char *p : {"RecPDA003", "PrePDA003", "AviPDA003"})
            after << S(p) + QLatin1Char('=') + scalar(stagingDatabase(e.session()), S("SELECT COUNT(*) FROM ") + S(p)).toString();
        EXPECT_EQ(before, after);
        EXPECT_EQ(file, fileAt(server.local(S("inPC/XDIS003.txt"))));
        EXPECT_EQ(S("XDIS003.txt"), imp.refusedFile() ? imp.refusedFile()->name : QString());
        EXPECT_EQ(test::brokenInvariants(e.db()), QStringList());

        if (&c != &cases[std::size(cases) - 1])
            continue;
        // Set aside, the device's next file comes in; the refused one waits in its folder, whole.
        writeFile(server.local(S("inPC/XDIS003_1.txt")), dayFile(e, {with(collection, 0, day.addDays(1))}, {}));
        const QString copy = imp.setAside();
        EXPECT_TRUE(copy.startsWith(S("XDIS003_apartado_"))) << copy.toStdString();
        EXPECT_EQ(file, fileAt(server.local(S("Apartados/") + copy)));
        EXPECT_EQ(QStringList{S("XDIS003_1.txt")}, imp.run(S("003"), DeviceType::Android).staged);
        EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
    }
}

// A device that sends its data again under a new header ("Generado") is known by its rows: the
// file is told as sent before and nothing of it is taken, whether its rows wait staged, were
// posted, or the collection among them was deleted in the review; the posting then carries each
// row once.
TEST_F(DeviceFtp, AFileSentAgainUnderANewHeaderIsKnownByItsRowsAndPostedOnce)
{
    const QDate day(2026, 12, 10);
    const auto file = [&](TestEnv &e, bool collection, int hour, bool oneMore = false) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S("003");
        f.add(S("Dispositivo"), {S("Tipo"), S("Exportar"), S("Generado")}).rows
            << QVariantList{S("ANDROID"), S("TODO"), QDateTime(day, QTime(hour, 0))};
        if (collection)
            f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Hora"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
                << QVariantList{day, S("00001"), S("M001"), QTime(9, 0), 1300.0, 900.0, test::euros(4000)};
        auto &loans = f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Debe"), S("Haber")}).rows;
        loans << QVariantList{S("00001"), day, S("PRESTAMO"), test::euros(0), test::euros(1200)};
        if (oneMore)
            loans << QVariantList{S("00001"), day, S("PRESTAMO"), test::euros(0), test::euros(500)};
        f.add(S("ValPDA"), {S("Cliente"), S("Fecha"), S("Debe"), S("Haber")}).rows
            << QVariantList{S("00001"), day, test::euros(0), test::euros(400)};
        f.add(S("CarMaqPDA"), {S("Maquina"), S("Local"), S("Fecha"), S("Hora"), S("Debe")}).rows
            << QVariantList{S("M001"), S("00001"), day, QTime(9, 30), test::euros(5000)};
        f.add(S("AviPDA"), {S("Fecha"), S("CodigoCli"), S("Maquina"), S("Nota")}).rows
            << QVariantList{day, S("00001"), S("M001"), S("NOTA SOLA")};
        return writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
    };
    const struct {
        const char *name;
        bool collection;
        std::function<void(TestEnv &)> between;
        int collections;   // in Recauda at the end
        bool oneMore = false;   // sent again with a new loan among the rows that came before
    } cases[] = {
        {"a loan, a voucher, a load voucher and a note, still staged", false, nullptr, 0},
        {"the same with a collection, posted", true, [](TestEnv &e) { ASSERT_EQ(1, DevicePosting(e.session()).post(S("003"))); }, 1},
        {"the same with a collection deleted in the review", true,
         [](TestEnv &e) {
             DeviceReview r(e.session());
             r.chooseDevice(S("003"));
             ASSERT_TRUE(r.isOpen(DeviceReview::Rec));
             r.table(DeviceReview::Rec)->remove();
         },
         0},
        {"sent again with one more loan, its collection deleted in the review", true,
         [](TestEnv &e) {
             DeviceReview r(e.session());
             r.chooseDevice(S("003"));
             r.table(DeviceReview::Rec)->remove();
         },
         0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv e;
        seed(e);
        const FtpClient client(deviceFtpAccount(e.session()));
        writeFile(server.local(S("inPC/XDIS003_1.txt")), file(e, c.collection, 10));
        EXPECT_EQ(QStringList{S("XDIS003_1.txt")}, DeviceImport(e.session(), client).run(S("003"), DeviceType::Android).staged);
        if (c.between)
            c.between(e);
        if (HasFatalFailure())
            return;

        writeFile(server.local(S("inPC/XDIS003_2.txt")), file(e, c.collection, 11, c.oneMore));
        const DeviceImport::Result again = DeviceImport(e.session(), client).run(S("003"), DeviceType::Android);
        if (c.oneMore) {
            // Lines: 4 the header's row, 7 the collection, 10-11 the loans, 14 the voucher, 17 the
            // load voucher, 20 the note. The collection and the load voucher (its hour) are told
            // as sent before; the loan, the voucher without its hour and the note, in another
            // file, may be new: they wait for the user, who leaves them, and their file with them.
            EXPECT_EQ(QStringList{S("XDIS003_2.txt")}, again.staged);
            EXPECT_EQ(QStringList{S("XDIS003_2.txt (líneas 7, 17)")}, again.known);
            EXPECT_TRUE(DeviceImport::summary(S("003"), again).contains(DeviceImport::KnownRows + again.known.first()));
            EXPECT_EQ(QStringList{S("XDIS003_2.txt")}, again.waiting);
            const QList<DeviceHeldRow> held = heldRows(e.session(), S("003"));
            ASSERT_EQ(3, held.size());
            EXPECT_EQ(S("Préstamo de recaudación del 10/12/2026, cliente 00001 (Concepto PRESTAMO, Debe 0,00 €, Haber 12,00 €)"), held.first().name);
            EXPECT_EQ(S("igual a la de XDIS003_1.txt, línea 10"), held.first().why);
            for (const DeviceHeldRow &h : held)
                decideHeldRow(e.session(), S("003"), h.id, false);
            EXPECT_EQ(QStringList{S("XDIS003_2.txt")}, DeviceImport(e.session(), client).run(S("003"), DeviceType::Android).repeated);
        } else {
            EXPECT_EQ(QStringList{}, again.staged);
            EXPECT_EQ(QStringList{S("XDIS003_2.txt")}, again.repeated);
        }
        EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
        if (hasPostableData(e.session(), S("003")))
            DevicePosting(e.session()).post(S("003"));

        EXPECT_EQ(c.collections, scalar(e.db(), S("SELECT COUNT(*) FROM Recauda")).toInt());
        EXPECT_EQ(c.oneMore ? 2 : 1, scalar(e.db(), S("SELECT COUNT(*) FROM PrestamosRec")).toInt());
        EXPECT_EQ(Money::fromInt(c.oneMore ? -17 : -12), Money::fromDb(scalar(e.db(), S("SELECT Saldo FROM PrestamosRec ORDER BY Id DESC"))));
        EXPECT_EQ(2, scalar(e.db(), S("SELECT COUNT(*) FROM Vales")).toInt());   // the seed's and the device's
        EXPECT_EQ(1, scalar(e.db(), S("SELECT COUNT(*) FROM CargasMaq")).toInt());
        EXPECT_EQ(1, scalar(e.db(), S("SELECT COUNT(*) FROM Hopper WHERE Maquina = 'M001' AND Importe = 50")).toInt());
        EXPECT_EQ(1, scalar(e.db(), S("SELECT COUNT(*) FROM Avisos WHERE Nota = 'NOTA SOLA'")).toInt());
        EXPECT_EQ(test::brokenInvariants(e.db()), QStringList());
    }
}

// A staged collection whose date, machine or client is changed in the review takes its board
// memo and counters along: the posting carries them under its new key and leaves none behind.
TEST_F(DeviceFtp, AStagedCollectionsCompanionsFollowItsEditsAndArePostedWithIt)
{
    const QDate sent(2026, 12, 10), corrected(2026, 12, 9);
    const auto companions = [&](DeviceFile &f) {
        f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
            << QVariantList{S("M001"), sent, S("00001"), S("PLACA CAMBIADA")};
        f.add(S("ContadoresAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Hora"), S("ContEnt100")}).rows
            << QVariantList{S("M001"), sent, S("00001"), QTime(10, 0), 12LL};
    };
    writeFile(server.local(S("inPC/XDIS003.txt")),
              dayFile(env, {{sent, S("00001"), S("M001"), 1300.0, 900.0, test::euros(4000)}}, {}, nullptr, companions));
    EXPECT_EQ(QStringList{S("XDIS003.txt")}, DeviceImport(env.session(), ftp()).run(S("003"), DeviceType::Android).staged);

    {
        DeviceReview r(env.session());
        r.chooseDevice(S("003"));
        Dataset &rec = *r.table(DeviceReview::Rec);
        rec.edit();
        rec.setValue(S("Fecha"), corrected);
        rec.post();
    }
    EXPECT_EQ(1, DevicePosting(env.session()).post(S("003")));
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM AuxPlaca WHERE Maquina = 'M001' AND Fecha = :f AND memo1 = 'PLACA CAMBIADA'"),
                        {{S(":f"), corrected}}).toInt());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM AuxPlaca")).toInt());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM ContadoresGPRS WHERE CodMaq = 'M001' AND Fecha = :f AND ContEnt100 = 12"),
                        {{S(":f"), corrected}}).toInt());
    for (const char *t : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
        EXPECT_EQ(0, scalar(env.db(), S("SELECT COUNT(*) FROM ") + S(t)).toInt()) << t;
}

// A loan, another voucher or a note carries no hour: one equal to a row taken before from another
// file may be a new one as well as the same sent again, so it waits for the user, and its file on
// the server with it, also when the whole file says what the earlier one said; the same file
// sent again, with only a balance the posting works out again changed, is a re-send. Each case
// ends in the main tables.
TEST_F(DeviceFtp, ARowIsKnownAsSentBeforeByWhatTheDeviceWroteOfIt)
{
    const QDate day(2026, 12, 10);
    const auto file = [&](TestEnv &e, const QList<QVariantList> &loans, const char *note) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S("003");
        if (!loans.isEmpty())
            f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Haber"), S("Saldo")}).rows = loans;
        if (note)
            f.add(S("AviPDA"), {S("Fecha"), S("CodigoCli"), S("Maquina"), S("Nota")}).rows << QVariantList{day, S("00001"), S("M001"), S(note)};
        return writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
    };
    const QVariantList loan{S("00001"), day, S("PRESTAMO"), test::euros(5000), test::euros(-5000)};
    QVariantList otherBalance = loan;
    otherBalance[4] = test::euros(-9900);
    const char *later = "XDIS003_20261210_1800.txt";
    struct Case {
        const char *name;
        const char *second;   // the later file
        QList<QVariantList> loans;
        const char *note;
        const char *held;     // what its import holds for the user (empty: a re-send, nothing taken)
        bool take;
        int loansPosted, notesPosted;
    } cases[] = {
        {"a second loan of the same day, client and amount, taken", later, {loan}, nullptr,
         "XDIS003_20261210_1800.txt (línea 4: Préstamo de recaudación del 10/12/2026, cliente 00001, igual a la de XDIS003_1.txt, línea 4)",
         true, 2, 1},
        {"the same loan, left as sent again", later, {loan}, nullptr,
         "XDIS003_20261210_1800.txt (línea 4: Préstamo de recaudación del 10/12/2026, cliente 00001, igual a la de XDIS003_1.txt, línea 4)",
         false, 1, 1},
        {"a note of the same text, taken", later, {}, "FALTA PAPEL",
         "XDIS003_20261210_1800.txt (línea 4: Aviso del 10/12/2026, cliente 00001, máquina M001, igual a la de XDIS003_1.txt, línea 7)",
         true, 1, 2},
        {"the same file sent again with only the balance changed", "XDIS003_1.txt", {otherBalance}, "FALTA PAPEL", "", false, 1, 1},
        {"the same rows under another name with only the balance changed, left", "XDIS003_2.txt", {otherBalance}, "FALTA PAPEL",
         "XDIS003_2.txt (línea 4: Préstamo de recaudación del 10/12/2026, cliente 00001, igual a la de XDIS003_1.txt, línea 4; "
         "línea 7: Aviso del 10/12/2026, cliente 00001, máquina M001, igual a la de XDIS003_1.txt, línea 7)",
         false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv e;
        seed(e);
        const FtpClient client(deviceFtpAccount(e.session()));
        const auto import = [&] { return DeviceImport(e.session(), client).run(S("003"), DeviceType::Android); };
        writeFile(server.local(S("inPC/XDIS003_1.txt")), file(e, {loan}, "FALTA PAPEL"));
        EXPECT_EQ(QStringList{S("XDIS003_1.txt")}, import().staged);
        DevicePosting(e.session()).post(S("003"));

        writeFile(server.local(S("inPC/") + S(c.second)), file(e, c.loans, c.note));
        const DeviceImport::Result r = import();
        if (*c.held) {
            EXPECT_EQ(QStringList{S(c.held)}, r.held);
            EXPECT_TRUE(DeviceImport::summary(S("003"), r).contains(DeviceImport::HeldRows + S(c.held)));
            EXPECT_EQ(QStringList{S(c.second)}, r.waiting);
            EXPECT_EQ(QStringList{S(c.second)}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
            // Still undecided, the file stays where it is.
            EXPECT_EQ(QStringList{S(c.second)}, import().waiting);
            const QList<DeviceHeldRow> held = heldRows(e.session(), S("003"));
            ASSERT_FALSE(held.isEmpty());
            for (const DeviceHeldRow &h : held) {
                EXPECT_EQ(S(c.second), h.file);
                decideHeldRow(e.session(), S("003"), h.id, c.take);
            }
            EXPECT_EQ(QStringList{S(c.second)}, import().repeated);
        } else {
            EXPECT_EQ(QStringList{}, r.staged);
            EXPECT_EQ(QStringList{S(c.second)}, r.repeated);
        }
        EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));
        EXPECT_TRUE(heldRows(e.session(), S("003")).isEmpty());
        if (hasPostableData(e.session(), S("003")))
            DevicePosting(e.session()).post(S("003"));
        EXPECT_EQ(c.loansPosted, scalar(e.db(), S("SELECT COUNT(*) FROM PrestamosRec")).toInt());
        EXPECT_EQ(c.notesPosted, scalar(e.db(), S("SELECT COUNT(*) FROM Avisos")).toInt());
        EXPECT_EQ(test::brokenInvariants(e.db()), QStringList());
    }
}

// A day's file sent again with one more loan gives the loan, whether its collection is staged
// (it keeps its board memo) or posted already; a collection the device changed since is listed
// as already there, never taken twice.
TEST_F(DeviceFtp, AFileWhoseCollectionIsAlreadyThereStillGivesItsNewRows)
{
    const QDate day(2026, 12, 10);
    const auto file = [&](TestEnv &e, double entrada, bool oneMore) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S("003");
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
            << QVariantList{day, S("00001"), S("M001"), entrada, 900.0, test::euros(4000)};
        f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
            << QVariantList{S("M001"), day, S("00001"), S("PLACA CAMBIADA")};
        auto &loans = f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Haber")}).rows;
        loans << QVariantList{S("00001"), day, S("PRESTAMO"), test::euros(5000)};
        if (oneMore)
            loans << QVariantList{S("00001"), day, S("PRESTAMO"), test::euros(3000)};
        return writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
    };
    // Lines: 4 the collection, 7 the memo, 10 the first loan, 11 the new one.
    const struct {
        const char *name;
        double entrada;   // the collection as sent again
        bool postedBetween;
        const char *known, *present;
    } cases[] = {
        {"the same collection, staged", 1300.0, false, "XDIS003_20261210.txt (líneas 4, 7, 10)", ""},
        {"the collection changed, staged", 1350.0, false, "XDIS003_20261210.txt (líneas 7, 10)",
         "XDIS003_20261210.txt (línea 4: la recaudación de la máquina M001 del 10/12/2026 ya está en el fichero auxiliar del dispositivo 003)"},
        {"the collection changed, posted", 1350.0, true, "XDIS003_20261210.txt (líneas 7, 10)",
         "XDIS003_20261210.txt (línea 4: la recaudación de la máquina M001 del 10/12/2026 ya está grabada)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv e;
        seed(e);
        const FtpClient client(deviceFtpAccount(e.session()));
        const QString name = S("XDIS003_20261210.txt");
        writeFile(server.local(S("inPC/") + name), file(e, 1300.0, false));
        EXPECT_EQ(QStringList{name}, DeviceImport(e.session(), client).run(S("003"), DeviceType::Android).staged);
        if (c.postedBetween) {
            EXPECT_EQ(1, DevicePosting(e.session()).post(S("003")));
        }

        writeFile(server.local(S("inPC/") + name), file(e, c.entrada, true));
        const DeviceImport::Result r = DeviceImport(e.session(), client).run(S("003"), DeviceType::Android);
        EXPECT_EQ(QStringList{name}, r.staged);
        EXPECT_EQ(QStringList{S(c.known)}, r.known);
        EXPECT_EQ(*c.present ? QStringList{S(c.present)} : QStringList{}, r.present);
        if (*c.present) {
            EXPECT_TRUE(DeviceImport::summary(S("003"), r).contains(DeviceImport::PresentCollections + S(c.present)));
        }
        EXPECT_EQ(QStringList{}, r.held);
        EXPECT_EQ(QStringList{}, QDir(server.local(S("inPC"))).entryList(QDir::Files));

        DevicePosting(e.session()).post(S("003"));
        EXPECT_EQ(S("1300"), columnTexts(e.db(), S("SELECT Entrada FROM Recauda")).join(S("/")));
        EXPECT_EQ(S("50/30"), columnTexts(e.db(), S("SELECT Haber FROM PrestamosRec ORDER BY Id")).join(S("/")));
        EXPECT_EQ(S("PLACA CAMBIADA"), columnTexts(e.db(), S("SELECT memo1 FROM AuxPlaca")).join(S("/")));
        EXPECT_EQ(0, scalar(e.db(), S("SELECT COUNT(*) FROM AuxPlacaAux")).toInt());
        EXPECT_EQ(test::brokenInvariants(e.db()), QStringList());
    }
}

// Two devices bring a collection of one machine, day and client: each keeps its own board memo
// and counters while staged, deleting one in the review leaves the other's, and posting one
// stores its own only.
TEST_F(DeviceFtp, EachDevicesCollectionKeepsItsOwnCompanions)
{
    const QDate day(2026, 12, 10);
    const auto file = [&](TestEnv &e, const char *device, qlonglong counter) {
        DeviceFile f;
        f.installation = S("X");
        f.device = S(device);
        f.add(S("RecPDA"), {S("Fecha"), S("CodLocal"), S("Maquina"), S("Entrada"), S("Salida"), S("EurEmpresa")}).rows
            << QVariantList{day, S("00001"), S("M001"), 1300.0, 900.0, test::euros(4000)};
        f.add(S("AuxPlacaAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("Notas")}).rows
            << QVariantList{S("M001"), day, S("00001"), S("PLACA ") + S(device)};
        f.add(S("ContadoresAux"), {S("Maquina"), S("Fecha"), S("CodLocal"), S("ContEnt100")}).rows
            << QVariantList{S("M001"), day, S("00001"), counter};
        return writeDeviceFile(f, [&e](const QString &s) { return deviceSectionLayout(e.session(), s); });
    };
    const auto deleteInTheReview = [](TestEnv &e, const char *device) {
        DeviceReview r(e.session());
        r.chooseDevice(S(device));
        ASSERT_TRUE(r.isOpen(DeviceReview::Rec));
        r.table(DeviceReview::Rec)->remove();
    };
    const struct {
        const char *name;
        bool postFirst;   // 003 posted before 004's collection is deleted
    } cases[] = {{"003 posted, then 004's deleted", true}, {"004's deleted, then 003 posted", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv e;
        seed(e);
        const FtpClient client(deviceFtpAccount(e.session()));
        writeFile(server.local(S("inPC/XDIS003.txt")), file(e, "003", 3));
        writeFile(server.local(S("inPC/XDIS004.txt")), file(e, "004", 4));
        EXPECT_EQ(QStringList{S("XDIS003.txt")}, DeviceImport(e.session(), client).run(S("003"), DeviceType::Android).staged);
        EXPECT_EQ(QStringList{S("XDIS004.txt")}, DeviceImport(e.session(), client).run(S("004"), DeviceType::Android).staged);
        EXPECT_EQ(S("PLACA 003/PLACA 004"), columnTexts(e.db(), S("SELECT Notas FROM AuxPlacaAux ORDER BY Notas")).join(S("/")));

        if (c.postFirst) {
            EXPECT_EQ(1, DevicePosting(e.session()).post(S("003")));
            EXPECT_EQ(S("PLACA 004"), columnTexts(e.db(), S("SELECT Notas FROM AuxPlacaAux")).join(S("/")));
            EXPECT_EQ(S("4"), columnTexts(e.db(), S("SELECT ContEnt100 FROM ContadoresAux")).join(S("/")));
            deleteInTheReview(e, "004");
        } else {
            deleteInTheReview(e, "004");
            EXPECT_EQ(S("PLACA 003"), columnTexts(e.db(), S("SELECT Notas FROM AuxPlacaAux")).join(S("/")));
            EXPECT_EQ(S("3"), columnTexts(e.db(), S("SELECT ContEnt100 FROM ContadoresAux")).join(S("/")));
            EXPECT_EQ(1, DevicePosting(e.session()).post(S("003")));
        }
        EXPECT_EQ(S("PLACA 003"), columnTexts(e.db(), S("SELECT memo1 FROM AuxPlaca")).join(S("/")));
        EXPECT_EQ(S("3"), columnTexts(e.db(), S("SELECT ContEnt100 FROM ContadoresGPRS")).join(S("/")));
        for (const char *t : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
            EXPECT_EQ(0, scalar(e.db(), S("SELECT COUNT(*) FROM ") + S(t)).toInt()) << t;
        EXPECT_EQ(test::brokenInvariants(e.db()), QStringList());
    }
}

// A cash count the office stored after the import took the device's (typed in the cash count
// window meanwhile) never blocks the device's posting: the rest is posted, the count waits in the
// review, where the user leaves it.
TEST_F(DeviceFtp, ACashCountStoredMeanwhileWaitsForTheUserAndNeverBlocksThePosting)
{
    const QDate day(2026, 12, 10);
    DeviceFile f;
    f.installation = S("X");
    f.device = S("003");
    f.add(S("PrePDA"), {S("Cliente"), S("Fecha"), S("Concepto"), S("Haber")}).rows
        << QVariantList{S("00001"), day, S("PRESTAMO"), test::euros(5000)};
    f.add(S("ArqPDA"), {S("CodMaquina"), S("Fecha"), S("CodLocal"), S("Fallos")}).rows
        << QVariantList{S("M001"), day, S("00001"), test::euros(100)};
    writeFile(server.local(S("inPC/XDIS003.txt")),
              writeDeviceFile(f, [this](const QString &s) { return deviceSectionLayout(env.session(), s); }));
    EXPECT_EQ(QStringList{S("XDIS003.txt")}, DeviceImport(env.session(), ftp()).run(S("003"), DeviceType::Android).staged);
    execute(env.db(), S("INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal) VALUES ('M001', '2026-12-10', '00001')"));

    const QString why = S("su clave (CodMaquina «M001», Fecha «2026-12-10») ya está grabada en Arqueos");
    DevicePosting posting(env.session());
    posting.post(S("003"));
    EXPECT_EQ(QStringList{S("Arqueo del 10/12/2026, cliente 00001, máquina M001: ") + why}, posting.heldBack());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT COUNT(*) FROM PrestamosRec")).toInt());
    EXPECT_EQ(0, scalar(env.db(), S("SELECT COUNT(*) FROM Arqueos WHERE Fallos IS NOT NULL")).toInt());

    const QList<DeviceHeldRow> held = heldRows(env.session(), S("003"));
    ASSERT_EQ(1, held.size());
    EXPECT_EQ(why, held.first().why);
    EXPECT_EQ(QString(), held.first().file);
    decideHeldRow(env.session(), S("003"), held.first().id, false);
    EXPECT_TRUE(heldRows(env.session(), S("003")).isEmpty());
    EXPECT_FALSE(hasPostableData(env.session(), S("003")));
}

// A route replaces the one on the server or leaves it as it was: on an account that may not
// rename, the route before stays and the refusal says so. An installation identifier that
// reads as a path still names a file of the device folder.
TEST_F(DeviceFtp, ARouteTakesThePlaceOfTheOneBeforeOrLeavesItAndItsNameIsNeverAPath)
{
    RouteExport route(env.session());
    route.exportRoute({.device = S("003")}, ftp());
    const QByteArray before = fileAt(server.local(S("outPC/XDIS003.txt")));
    test::addClient(env.db(), S("00002"), S("BAR DOS"), S("E1"));
    try {
        route.exportRoute({.device = S("003")}, FtpClient(server.accountWithoutRename()));
        ADD_FAILURE() << "an upload the server would not rename counted as sent";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().contains(S("el servidor no deja renombrar el fichero enviado: se ha quitado XDIS003.txt.ravelmon-")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(S("queda en la carpeta DIS"))) << e.message().toStdString();
    }
    EXPECT_EQ(before, fileAt(server.local(S("outPC/XDIS003.txt"))));
    EXPECT_EQ(QStringList{S("XDIS003.txt")}, QDir(server.local(S("outPC"))).entryList(QDir::Files));

    execute(env.db(), S("UPDATE Perundal SET ID = '../../X'"));
    EXPECT_EQ(S("....XDIS004.txt"), route.exportRoute({.device = S("004")}, ftp()));
    EXPECT_TRUE(QFile::exists(server.local(S("outPC/....XDIS004.txt"))));
    const QString dis = env.session().paths().disDir();
    EXPECT_EQ(QStringList{}, QDir(dis + S("/../..")).entryList({S("*DIS004*")}, QDir::Files));
    EXPECT_EQ(QStringList{}, QDir(dis).entryList({S("*DIS004*")}, QDir::Files));
}

// A notice goes to the device's folder as a file of its own, read back whole; only then is it
// marked sent, and a second sending finds nothing pending.
TEST_F(DeviceFtp, ANoticeReachesTheDeviceFolderAndIsMarkedSentAfterwards)
{
    execute(env.db(), S("INSERT INTO NotificacionesDispositivo (Dispositivo, Fecha, Hora, Titulo, Texto, Usuario, Enviada) VALUES "
                        "('003', '2026-12-13', '10:00:00', 'REVISAR', 'HOPPER * ATASCADO', 'Ana', 0), "
                        "('004', '2026-12-13', '10:05:00', 'OTRO', 'DE OTRO DISPOSITIVO', 'Ana', 0)"));
    EXPECT_EQ(1, deliverNotices(env.session(), S("003"), ftp()));
    const QString name = S("XNOT003_00000001.txt");
    EXPECT_EQ(QStringList{name}, ftp().list(S("outPC")));
    const DeviceFile f = readDeviceFile(fileAt(server.local(S("outPC/") + name)), name, [this](const QString &s) {
        return s == kNoticesSection ? noticeLayout(env.session()) : deviceSectionLayout(env.session(), s);
    });
    EXPECT_EQ(S("003"), f.device);
    ASSERT_NE(nullptr, f.section(kNoticesSection));
    EXPECT_EQ((QList<QVariantList>{{1LL, QDate(2026, 12, 13), QTime(10, 0), S("REVISAR"), S("HOPPER * ATASCADO"), S("Ana")}}),
              f.section(kNoticesSection)->rows);
    EXPECT_EQ(S("1/0"), columnTexts(env.db(), S("SELECT Enviada FROM NotificacionesDispositivo ORDER BY Id")).join(S("/")));
    EXPECT_EQ(0, deliverNotices(env.session(), S("003"), ftp()));
    EXPECT_EQ(QStringList{name}, ftp().list(S("outPC")));
}

// A failed upload keeps the notice pending and says so; the device's next route carries it
// and marks it sent once uploaded.
TEST_F(DeviceFtp, ANoticeThatCouldNotGoTravelsWithTheNextRoute)
{
    execute(env.db(), S("INSERT INTO NotificacionesDispositivo (Dispositivo, Fecha, Hora, Titulo, Texto, Usuario, Enviada) VALUES "
                        "('003', '2026-12-13', '10:00:00', 'REVISAR', 'HOPPER', 'Ana', 0)"));
    FtpAccount wrong = server.account();
    wrong.password = S("no-es-la-clave");
    try {
        deliverNotices(env.session(), S("003"), FtpClient(wrong));
        ADD_FAILURE() << "a refused upload counted as sent";
    } catch (const UserError &e) {
        EXPECT_TRUE(e.message().startsWith(S("No se ha podido enviar la notificación al dispositivo 003: "))) << e.message().toStdString();
    }
    EXPECT_EQ(0, scalar(env.db(), S("SELECT Enviada FROM NotificacionesDispositivo")).toInt());
    EXPECT_EQ(QStringList{}, ftp().list(S("outPC")));

    RouteExport(env.session()).exportRoute({.device = S("003")}, ftp());
    const DeviceFile route = readDeviceFile(fileAt(server.local(S("outPC/XDIS003.txt"))), S("XDIS003.txt"),
                                            [this](const QString &s) { return routeSectionLayout(env.session(), s); });
    ASSERT_NE(nullptr, route.section(kNoticesSection));
    EXPECT_EQ(1, route.section(kNoticesSection)->rows.size());
    EXPECT_EQ(1, scalar(env.db(), S("SELECT Enviada FROM NotificacionesDispositivo")).toInt());
    // Sent, it does not go again.
    RouteExport(env.session()).exportRoute({.device = S("003")}, ftp());
    EXPECT_EQ(nullptr, readDeviceFile(fileAt(server.local(S("outPC/XDIS003.txt"))), S("XDIS003.txt"), [this](const QString &s) {
                           return routeSectionLayout(env.session(), s);
                       }).section(kNoticesSection));
}

} // namespace

