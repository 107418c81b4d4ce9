/*
 * Tests MachinesHub, the logic behind the machines window: its rights, storage filter, pages,
 * money sums, lookups, field editing, refusals and per-machine documents. Each test fixture logs a
 * user into its own TestEnv and can insert three machines. shown() opens the hub in the order the
 * window does: begin, then the storage filter, then the rights. finish() closes the tables and
 * cancels unsaved edits, and begin() is needed again before the next showing.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "machines/machines_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace machines_hub_test {

struct MachinesHubTest : ::testing::Test {
    test::TestEnv env;

    // Every fixture test starts logged in at level 5; tests that need another level call login
    // again.
    void SetUp() override { login(5); }
    void login(int nivel)
    {
        // The user name carries the level, so each login call adds a distinct user instead of
        // reusing one.
        const QString name = QStringLiteral("Ana%1").arg(nivel);
        env.addUser(name, nivel);
        env.login(name);
    }
    void machines()
    {
        // Three machines, all with model 'M' and company 'E': 0001 is type B in storage, 0002 is
        // type A at client 00007, and 0003 is type X in the scrapyard.
        for (const char *row : {"'0001', 'B', '99999'", "'0002', 'A', '00007'", "'0003', 'X', '99998'"})
            execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) "
                                             "VALUES (%1, 'M', 'E', 'SI')").arg(QString::fromLatin1(row)));
    }
    // A hub shown as the window shows it: storage visible, scrapyard hidden.
    std::unique_ptr<MachinesHub> shown(int mode = 0)
    {
        // The window's order is kept here: begin sets the mode and opens the tables, and the
        // filter then decides which machines are listed before the rights are read.
        auto hub = std::make_unique<MachinesHub>(env.session());
        hub->begin(mode);
        hub->applyStorageFilter(true, false);
        hub->readRights();
        return hub;
    }
};

} // namespace

TEST(MachinesPages, EachOpeningModeStartsOnItsPage)
{
    // Modes 0 and 1 both open on the general page, and modes 6 and 7 both open on hopper
    // management.
    const int expected[] = {PageGeneral,    PageGeneral,   PageGraficos,      PageHistorico,
                            PageFinanciero, PageControles, PageGestionHopper, PageGestionHopper};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(machinesFirstPage(mode), expected[mode]) << mode;
    // A mode out of range is read as the nearest one.
    EXPECT_EQ(machinesFirstPage(-1), PageGeneral);
    // Any mode above 7 opens where mode 7 does, just as -1 opens where mode 0 does.
    EXPECT_EQ(machinesFirstPage(9), PageGestionHopper);
    EXPECT_EQ(machinesPageCaption(PageGestionHopper), QStringLiteral("    Gestión de Hopper    "));
    // MachinesPageCount is one past the last page, so it has no caption.
    EXPECT_EQ(machinesPageCaption(MachinesPageCount), QString());
}

TEST_F(MachinesHubTest, NavigatorAndLinkFieldsFollowLevelUnlessProcess201IsListed)
{
    // The reduced navigator that a low level gets when process 201 is not listed.
    constexpr int Low = nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Post | nav::Cancel;
    struct Case {
        int nivel;
        std::optional<int> ex1_201, ex2_201;
        int mask;
        bool browseOnly, linkFields;
    } cases[] = {
        {1, std::nullopt, std::nullopt, Low, false, false},   // 201 absent: the level decides
        {2, std::nullopt, std::nullopt, nav::FullSet, false, true},
        {1, 0, 1, nav::FullSet, false, false},                // 201 present, may modify: full set
        {5, 0, 6, nav::BrowseSet, true, true},                // 201 present, may not modify
    };
    for (const auto &c : cases) {
        // Each case builds its own environment, so a right set for one case never carries into the
        // next.
        test::TestEnv e;
        e.addUser(QStringLiteral("Ana"), c.nivel);
        e.login(QStringLiteral("Ana"));
        // Only the cases that list process 201 set its two values.
        if (c.ex1_201)
            e.setRight(201, c.ex1_201, c.ex2_201);
        MachinesHub hub(e.session());
        const MachinesRights &r = hub.readRights();
        EXPECT_EQ(r.navigatorMask, c.mask) << c.nivel;
        EXPECT_EQ(r.browseOnly, c.browseOnly) << c.nivel;
        EXPECT_EQ(r.linkFields, c.linkFields) << c.nivel;
        // Toggling link fields depends on the level alone, even when 201 is listed: level 1 with
        // full rights still may not toggle.
        EXPECT_EQ(hub.mayToggleLinkFields(), c.nivel >= 2) << c.nivel;
    }
}

TEST_F(MachinesHubTest, PageProcessesHideThePagesAndLockExpensesAndHopperControl)
{
    // At level 3, the thresholds set below fall on both sides of the level.
    login(3);
    MachinesHub hub(env.session());
    MachinesRights r = hub.readRights();
    for (int p = 0; p < MachinesPageCount; ++p)
        EXPECT_TRUE(r.pages[size_t(p)]) << p;
    EXPECT_TRUE(r.expensesEditable);
    EXPECT_TRUE(r.hopperControl);

    // Processes 205 and 215 have a first value above level 3, and two pages hide. Processes 220
    // and 225 allow level 1 but need 5 for the second value, and expenses and hopper control lock.
    env.setRight(205, 4, 4);
    env.setRight(215, 9, 9);
    env.setRight(220, 1, 5);
    env.setRight(225, 1, 5);
    // Rights are read again only on request, so the changes above take effect only after this
    // call.
    r = hub.readRights();
    const bool pages[MachinesPageCount] = {true, false, true, false, true, true};
    for (int p = 0; p < MachinesPageCount; ++p)
        EXPECT_EQ(r.pages[size_t(p)], pages[p]) << p;
    EXPECT_FALSE(r.expensesEditable);
    EXPECT_FALSE(r.hopperControl);
    // rights() returns what the last readRights stored, without reading again.
    EXPECT_EQ(hub.rights().expensesEditable, false);
}

TEST_F(MachinesHubTest, ShowingFilterMachineAndPageTablesThenClosing)
{
    machines();
    // Mode 3 is kept until finish, which returns it and resets the mode to 0.
    auto hub = shown(3);
    EXPECT_EQ(hub->mode(), 3);
    // With storage shown and the scrapyard hidden, 0001 and 0002 are listed. The first by code,
    // 0001, becomes current.
    EXPECT_EQ(hub->TMaquinas().recordCount(), 2);   // the scrapyard starts hidden
    EXPECT_EQ(hub->codigo(), QStringLiteral("0001"));
    EXPECT_TRUE(hub->showMachine("0002"));
    // 0003 is filtered out, and an empty code matches nothing. Neither failed call moves away from
    // 0002.
    EXPECT_FALSE(hub->showMachine("0003"));
    EXPECT_FALSE(hub->showMachine(""));
    EXPECT_EQ(hub->codigo(), QStringLiteral("0002"));

    // Inverting the filter lists 0002 and 0003 and makes the scrapyard machine reachable.
    hub->applyStorageFilter(false, true);
    EXPECT_EQ(hub->TMaquinas().recordCount(), 2);
    EXPECT_TRUE(hub->showMachine("0003"));

    // The historical page opens the collections table and the charts page closes it again. It is
    // reopened so finish has an open table to close.
    hub->showPage(PageHistorico);
    EXPECT_TRUE(hub->TRecauda().isActive());
    hub->showPage(PageGraficos);
    EXPECT_FALSE(hub->TRecauda().isActive());
    hub->showPage(PageHistorico);

    hub->TMaquinas().edit();
    hub->TMaquinas().setValue("Tipo", "B");
    EXPECT_EQ(hub->finish(), 3);
    EXPECT_EQ(hub->mode(), 0);
    EXPECT_FALSE(hub->TMaquinas().isActive());
    EXPECT_FALSE(hub->TRecauda().isActive());
    // Closing cancels what was not saved.
    EXPECT_EQ(scalar(env.db(), "SELECT Tipo FROM MAQUINAS WHERE Codigo = '0003'").toString(), QStringLiteral("X"));

    // The next showing starts again on the first machine by code.
    hub->begin(0);
    // The filter must be applied again after begin before any machine becomes current.
    hub->applyStorageFilter(true, false);
    EXPECT_EQ(hub->codigo(), QStringLiteral("0001"));
    EXPECT_EQ(hub->mode(), 0);
}

TEST_F(MachinesHubTest, SumsAndBalancesAreExactMoney)
{
    machines();
    // Amounts a binary sum would not keep exact.
    for (const char *row : {"'2026-01-05', '0001', 0.1, 0.2", "'2026-02-05', '0001', 0.2, 0.1", "'2026-03-05', '0001', 1000.35, 0.05",
                            "'2026-03-05', '0002', 500, 50"})
        execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, Maquina, EurBruto, EurEmpresa) VALUES (%1)")
                              .arg(QString::fromLatin1(row)));
    // In the expenses, two rows share the latest date, 2026-03-01. The one written later, -3.10,
    // gives the balance, not the larger 7.25 or the higher 99 of an earlier date.
    for (const char *row : {"'2026-01-10', 12.5", "'2026-03-01', 7.25", "'2026-03-01', -3.1", "'2026-02-01', 99"})
        execute(env.db(), QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Saldo) VALUES ('0001', %1)")
                              .arg(QString::fromLatin1(row)));
    // Of the two vouchers on the latest date, the 18:30 one with 60.60 gives the balance. The
    // 23:00 row belongs to an earlier day.
    for (const char *row : {"'2026-03-01', '09:00', 40.4", "'2026-03-01', '18:30', 60.6", "'2026-02-27', '23:00', 1"})
        execute(env.db(), QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, Saldo) VALUES ('0001', %1)")
                              .arg(QString::fromLatin1(row)));

    auto hub = shown();
    auto sums = hub->sums();
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->bruto, Money::fromCents(100065));
    EXPECT_EQ(sums->empresa, Money::fromCents(35));
    // The last row by date, then by the order it was written.
    EXPECT_EQ(hub->expensesBalance(), Money::fromCents(-310));
    EXPECT_EQ(hub->vouchersBalance(), Money::fromCents(6060));

    ASSERT_TRUE(hub->showMachine("0002"));
    EXPECT_EQ(hub->sums()->bruto, Money::fromInt(500));
    // Machine 0002 has no expense rows, so its balance is zero Money rather than absent.
    EXPECT_EQ(hub->expensesBalance(), Money());

    // Without collections the sums are zero; without a machine there are none.
    execute(env.db(), "DELETE FROM Recauda");
    // With a current machine but no collections, sums still exists and holds zeros.
    EXPECT_EQ(hub->sums()->bruto, Money());
    hub->finish();
    // After finish there is no current machine, so sums is empty and the voucher balance is zero.
    EXPECT_FALSE(hub->sums());
    EXPECT_EQ(hub->vouchersBalance(), Money());
}

TEST_F(MachinesHubTest, LookupsOfModelsCompaniesAndClients)
{
    // The models are inserted out of code order to show that models() sorts by code.
    execute(env.db(), "INSERT INTO Modelos (Codigo, Modelo, Homologacion, Fabricante) VALUES "
                      "('M2', 'SEGUNDO', 'H-2', 'CIRSA'), ('M1', 'PRIMERO', 'H-1', 'FRANCO')");
    execute(env.db(), "INSERT INTO Empresa (Control, Empresa) VALUES ('B', 'Bes'), ('A', 'Aes')");
    execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES ('00007', 'BAR PEPE')");
    MachinesHub hub(env.session());
    const auto models = hub.models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].codigo, QStringLiteral("M1"));
    // The caption joins the model name and its approval code, separated by spaces.
    EXPECT_EQ(models[0].caption, QStringLiteral("PRIMERO   H-1"));
    QStringList companies;
    for (const CodeName &c : hub.empresas())
        companies << c.code + QLatin1Char('=') + c.name;
    EXPECT_EQ(companies, (QStringList{"A=Aes", "B=Bes"}));
    // The manufacturer shows by its name; a model naming no known manufacturer shows what it holds.
    execute(env.db(), "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('FRANCO', 'FRANCO RECREATIVOS S.A.')");
    // The manufacturer is looked up at each call, so a row inserted after the hub was built is
    // found.
    EXPECT_EQ(hub.modelInfo("M1")->fabricante, QStringLiteral("FRANCO RECREATIVOS S.A."));
    ASSERT_TRUE(hub.modelInfo("M2"));
    EXPECT_EQ(hub.modelInfo("M2")->fabricante, QStringLiteral("CIRSA"));
    EXPECT_EQ(hub.modelInfo("M2")->homologacion, QStringLiteral("H-2"));
    EXPECT_FALSE(hub.modelInfo("M9"));
    // An unknown or empty code gives an empty optional rather than a blank record.
    EXPECT_FALSE(hub.modelInfo(""));
    EXPECT_EQ(hub.clientName("00007"), QStringLiteral("BAR PEPE"));
    // An unknown or empty client code gives a null string.
    EXPECT_EQ(hub.clientName("00008"), QString());
    EXPECT_EQ(hub.clientName(""), QString());
}

TEST_F(MachinesHubTest, ListsAndSwitchesEditTheRecordUnlessBrowseOnly)
{
    machines();
    // M7 provides a manufacturer, an Activar value of NO and LEC 2, which chooseModel copies into
    // the machine record.
    execute(env.db(), "INSERT INTO Modelos (Codigo, Fabricante, ID, Activar, Paso1, LEC) VALUES ('M7', 'CIRSA', 82, 'NO', 0.2, 2)");
    auto hub = shown();
    Dataset &m = hub->TMaquinas();

    // Choosing a model puts the current record into edit mode by itself.
    hub->chooseModel("M7");
    ASSERT_TRUE(m.isEditing());
    EXPECT_EQ(m.field("Modelo").asString(), QStringLiteral("M7"));
    EXPECT_EQ(m.field("Marca").asString(), QStringLiteral("CIRSA"));
    EXPECT_EQ(m.field("Activo").asString(), QStringLiteral("NO"));
    // The index is one less than the stored value: LEC 2 shows as index 1, and choosing index 3
    // below stores 4 in LibN1.
    EXPECT_EQ(hub->counterReadingIndex(), 1);
    // Only the leading number of the protocol text is stored, and an empty choice clears ID to
    // null.
    hub->chooseProtocol(QStringLiteral("14  MERKUR"));
    EXPECT_EQ(m.field("ID").asString(), QStringLiteral("14"));
    hub->chooseProtocol(QString());
    EXPECT_TRUE(m.field("ID").isNull());
    hub->chooseCounterReading(3);
    EXPECT_EQ(m.value("LibN1").toInt(), 4);
    EXPECT_EQ(hub->counterReadingIndex(), 3);
    hub->setReparto(true);
    EXPECT_TRUE(hub->repartoChecked());
    hub->setReparto(false);
    EXPECT_EQ(m.field("Reparto").asString(), QStringLiteral("N"));
    // The IMEI is trimmed, and text of blanks alone stores null rather than an empty string.
    hub->tidyImei(QStringLiteral("  35000 "));
    EXPECT_EQ(m.field("IMEI").asString(), QStringLiteral("35000"));
    hub->tidyImei(QStringLiteral("   "));
    EXPECT_TRUE(m.field("IMEI").isNull());
    m.setValue("Hopper", 100.25);
    m.setValue("HopperAut", 90);
    // 90 - 100.25 = -10.25, so the difference is the automatic reading minus the manual one.
    EXPECT_EQ(hub->hopperDifference(), Money::fromCents(-1025));
    // The code of a machine that already exists cannot be edited.
    EXPECT_FALSE(hub->codeEditable());
    m.cancel();

    // A second value of 9, above level 5, makes the window browse-only once the rights are read
    // again.
    env.setRight(201, 0, 9);
    hub->readRights();
    ASSERT_TRUE(hub->browseOnly());
    hub->chooseModel("M7");
    hub->chooseProtocol(QStringLiteral("14  MERKUR"));
    EXPECT_FALSE(m.isEditing());
    // In browse-only mode the choices neither enter edit mode nor change the record, so Modelo
    // keeps the 'M' from the fixture.
    EXPECT_EQ(m.field("Modelo").asString(), QStringLiteral("M"));
}

TEST_F(MachinesHubTest, ChartPageKeepsTheYearOnceAfterModeTwo)
{
    machines();
    execute(env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto, EurEmpresa, EurTasas, DiasMedias) "
                      "VALUES ('2024-02-03', '00007', '0001', 80, 30, 5, 8)");
    auto hub = shown(2);
    // After opening in mode 2, the first call gives no year and later calls give 2026, the year
    // these tests run as.
    EXPECT_EQ(hub->chartPageYear(), std::nullopt);
    EXPECT_EQ(hub->chartPageYear(), 2026);
    hub->finish();
    hub->begin(0);
    // The year stays the same after finish and a new begin in mode 0.
    EXPECT_EQ(hub->chartPageYear(), 2026);
    const QList<int> years = hub->chartYears();
    EXPECT_EQ(years.front(), 2000);
    // The list of years runs from 2000 and always reaches the current year.
    EXPECT_EQ(years.back(), 2026);   // the current year, past a fixed list's end

    hub->applyStorageFilter(true, false);
    // Month 2 of 2024 holds the single gross amount of 80, and a year without rows gives an empty
    // month.
    EXPECT_EQ(hub->loadChart(2024, ChartAmount::Bruta).collection(2), 80.0);
    EXPECT_EQ(hub->loadChart(2025, ChartAmount::Bruta).collection(2), std::nullopt);
}

TEST_F(MachinesHubTest, ButtonsSayWhyTheyRefuse)
{
    machines();
    execute(env.db(), "INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe) VALUES ('0001', '2026-05-02', 'CARGA HOPPER', 50)");
    auto hub = shown();
    // Machine 0001 has no IMEI, so the breakdown is refused with an explanation.
    EXPECT_FALSE(hub->mayShowHopperBreakdown());
    EXPECT_EQ(env.msg().last(), QStringLiteral(" Esta máquina no está configurada para su uso con Telemetría."));

    env.msg().clear();
    // The reminder appears only while editing, only for a date with a hopper load voucher, and
    // never for text that is not a date.
    hub->checkHopperDate(QStringLiteral("02/05/2026"));   // not editing: no reminder
    hub->TMaquinas().edit();
    hub->checkHopperDate(QStringLiteral("03/05/2026"));
    hub->checkHopperDate(QStringLiteral("no es fecha"));
    EXPECT_TRUE(env.msg().texts().isEmpty());
    hub->checkHopperDate(QStringLiteral("02/05/2026"));
    EXPECT_EQ(env.msg().texts(), QStringList{"Hay vales de carga con la misma fecha del chequeo, recuerde que su "
                                             "importe debe estar incluido en el chequeo."});
    // Setting an IMEI, even unsaved, is enough to allow the breakdown.
    hub->TMaquinas().setValue("IMEI", "35000");
    EXPECT_TRUE(hub->mayShowHopperBreakdown());
    hub->TMaquinas().cancel();

    ASSERT_TRUE(hub->showMachine("0002"));
    // Hopper control is refused for 0002 because it is type A.
    EXPECT_FALSE(hub->prepareHopperControl());
    EXPECT_EQ(env.msg().last(), QStringLiteral("SOLO DISPONIBLE PARA MÁQUINAS TIPO B y X"));
    // 0002 is installed at a client, so it may receive an authorisation. 0001 in storage is
    // refused.
    EXPECT_TRUE(hub->mayAssignAuthorisation());
    ASSERT_TRUE(hub->showMachine("0001"));   // in storage
    EXPECT_FALSE(hub->mayAssignAuthorisation());
    EXPECT_EQ(env.msg().last(), QStringLiteral("Actualmente la Máquina no está instalada"));
}

TEST_F(MachinesHubTest, DocumentsOfTheCurrentMachine)
{
    machines();
    QTemporaryDir dir;
    // The documents folder comes from RutaDocumentos in Perundal.
    execute(env.db(), "UPDATE Perundal SET RutaDocumentos = :d", {{":d", dir.path()}});
    auto hub = shown();
    EXPECT_EQ(hub->carpetaDocumentos(), dir.path());
    QStringList opened;
    // The override records each path it is asked to open and reports success, so no outside
    // program starts.
    DocumentOpenerOverride opener([&](const QString &p) {
        opened << p;
        return true;
    });
    // The queued answer is the name that newDocument asks for.
    env.msg().answerText(QStringLiteral("Contrato"));
    const QString made = hub->ownDocuments().newDocument(OwnerDocuments::Kind::Word, env.msg());
    // The file is named MAQ_, then the machine code, then the typed name and the kind's extension,
    // inside the documents folder.
    EXPECT_EQ(made, QDir(dir.path()).filePath(QStringLiteral("MAQ_0001_Contrato.doc")));
    EXPECT_TRUE(QFile::exists(made));
    EXPECT_EQ(opened, QStringList{made});
    // The list shows the name without the MAQ_0001_ prefix, and documentPath turns it back into
    // the full path.
    EXPECT_EQ(hub->documents(OwnerDocuments::Kind::Word), QStringList{"Contrato.doc"});
    EXPECT_EQ(hub->documentPath(QStringLiteral("Contrato.doc")), made);
    env.msg().answerText(QStringLiteral("../fuera"));
    // A name that reaches outside the folder is refused, no file is made and an empty path is
    // returned.
    EXPECT_EQ(hub->ownDocuments().newDocument(OwnerDocuments::Kind::Excel, env.msg()), QString());
    EXPECT_EQ(env.msg().last(), QStringLiteral("Nombre de documento no válido"));

    QTemporaryDir elsewhere;
    const QString photo = QDir(elsewhere.path()).filePath(QStringLiteral("foto.jpg"));
    QFile(photo).open(QIODevice::WriteOnly);
    // Attaching a file from another folder adds it to the current machine's documents under its
    // own name.
    EXPECT_TRUE(hub->ownDocuments().attach(photo, env.msg()));
    EXPECT_EQ(env.msg().last(), QStringLiteral("El fichero se ha adjuntado con éxito."));
    EXPECT_EQ(hub->documents(OwnerDocuments::Kind::Jpg), QStringList{"foto.jpg"});
    EXPECT_FALSE(hub->ownDocuments().attach(QDir(elsewhere.path()).filePath(QStringLiteral("falta.jpg")), env.msg()));
    // A missing file fails, with a message that begins with "El fichero ".
    EXPECT_TRUE(env.msg().last().startsWith(QStringLiteral("El fichero "))) << env.msg().last().toStdString();

    // Another machine has documents of its own.
    ASSERT_TRUE(hub->showMachine("0002"));
    EXPECT_TRUE(hub->documents(OwnerDocuments::Kind::Word).isEmpty());
    hub->finish();
    // Once finish leaves no current machine, no documents are listed.
    EXPECT_TRUE(hub->documents(OwnerDocuments::Kind::Jpg).isEmpty());
}
