#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "collections/data_export.h"
#include "collections/data_import.h"
#include "collections/device_files.h"
#include "collections/device_transfer.h"
#include "collections/device_world.h"
#include "collections/office_world.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/text_rules.h"
#include "support/shared_database.h"
#include "support/stored_rows.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

inline namespace copy_round_trip_test {

// What a user pastes into a notes box from a word processor: its line break (U+000B), a table
// cell's mark (U+0007), an optional hyphen (U+001F), a page break (U+000C), a tab and line ends.
const QString PastedNote = QStringLiteral("Cierra en agosto\r\nLlamar\u000bantes\u0007 de ir\u001f\ttarde\u000cFIN ");

// The value a record at its fullest holds in `c`: the longest its box takes (a note as the notes
// box keeps a paste), numbers, dates and hours at the far end of what is typed and of what the
// column holds (numberLimits).
QVariant fullest(const Column &c)
{
    switch (c.type) {
    case ColType::Text:
        return c.severalLines ? QVariant(notesText(PastedNote.repeated(40)).left(c.maxChars())) : QVariant(test::lettersText(c.maxChars()));
    case ColType::Memo: return notesText(PastedNote.repeated(40));
    case ColType::Integer: return std::min(999999999999LL, qlonglong(numberLimits(c).most));   // twelve digits, as the box takes them
    case ColType::Float: return std::min(99999999999.9999, numberLimits(c).most);
    case ColType::Money: return QVariant::fromValue(std::min(Money::fromUnits(9999999999999), Money::fromDouble(numberLimits(c).most)));
    case ColType::Date: return QDate(2099, 12, 31);
    case ColType::Time: return QTime(23, 59, 59);
    case ColType::DateTime: return QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
    case ColType::Boolean: return true;
    case ColType::Graphic: return QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    case ColType::AutoInc: return {};
    }
    return {};
}

// A record saved as a window saves it: through its table's dataset, every field as `value`
// gives it (a new record's defaults overwritten, left empty where it gives nothing). A listing's
// work table, which has no key, as its listing writes it: each value fitted to its column.
void saveRecord(Database &db, const TableDef &t, const std::function<QVariant(const Column &)> &value)
{
    if (t.primaryKey().isEmpty()) {
        QStringList names, marks;
        QVariantMap binds;
        for (const Column &c : t.columns()) {
            names << db.dialect().quoteName(c.name);
            marks << QStringLiteral(":c%1").arg(marks.size());
            binds.insert(marks.last(), fitToColumn(c, value(c)));
        }
        execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                binds);
        return;
    }
    Dataset ds(db, t.name());
    ds.open();
    ds.append();
    for (const Column &c : t.columns())
        if (c.type != ColType::AutoInc)
            ds.setValue(c.name, value(c));
    ds.post();
}

// A device's answer with what a collector may leave out: a collection with only its key and
// amounts, a breakdown noted at a client before its machine and hour were known.
DeviceFile sparseAnswer()
{
    const QDate day(2026, 12, 1);
    DeviceFile f;
    f.installation = QStringLiteral("X");
    f.device = QStringLiteral("003");
    f.add(QStringLiteral("Dispositivo"), {QStringLiteral("Tipo")}).rows << QVariantList{QStringLiteral("ANDROID")};
    f.add(QStringLiteral("RecPDA"), {QStringLiteral("Fecha"), QStringLiteral("CodLocal"), QStringLiteral("Maquina"), QStringLiteral("EurBruto")})
            .rows << QVariantList{day, QStringLiteral("00001"), QStringLiteral("M001"), test::euros(10000)};
    f.add(QStringLiteral("AvePDA"), {QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Maquina"),
                                     QStringLiteral("Tipo")})
            .rows << QVariantList{QStringLiteral("00001"), day, QVariant(), QVariant(), QStringLiteral("NO ENCIENDE")};
    return f;
}

} // namespace copy_round_trip_test

// A database filled through the program's own saving paths: every table of the schema through
// its dataset (as the windows save) with a record at its fullest and one at its emptiest, the
// rows the import of another office's file writes, and those a device's posting writes. Its
// copy ("Copia de la base de datos") is restored whole: every table as it was.
TEST(CopyRoundTrip, EverythingTheProgramSavesComesBackFromItsCopy)
{
    test::TestEnv env;
    test::SharedDatabase file(test::SharedDatabase::Kind::SqliteFile, env.session().schema());
    env.session().useMainDatabase(file.config());
    env.session().openMain();
    Database &db = env.db();
    test::seedReviewWorld(env);
    execute(db, QStringLiteral("UPDATE Perundal SET ID = 'X'"));

    for (const auto &t : db.schema().tables()) {
        SCOPED_TRACE(t->name().toStdString());
        EXPECT_NO_THROW(saveRecord(db, *t, fullest));
        EXPECT_NO_THROW(saveRecord(db, *t, test::emptiestValue));
    }
    // Breakdowns noted at a client before the machine, and of a machine before its hour.
    const TableDef &averias = db.schema().get(QStringLiteral("Averias"));
    saveRecord(db, averias, [](const Column &c) -> QVariant {
        return c.name == QLatin1String("Cliente") ? QVariant(QStringLiteral("00001"))
               : c.name == QLatin1String("Fecha") ? QVariant(QDate(2026, 12, 2)) : QVariant();
    });
    saveRecord(db, averias, [](const Column &c) -> QVariant {
        return c.name == QLatin1String("Maquina") ? QVariant(QStringLiteral("M001"))
               : c.name == QLatin1String("Fecha") ? QVariant(QDate(2026, 12, 3)) : QVariant();
    });

    // Another office's file, imported whole.
    {
        test::TestEnv office;
        test::seedOffice(office.db());
        QTemporaryDir out;
        ExportChoices choices;
        choices.desde = test::From;
        choices.hasta = test::To;
        for (const TransferTable &t : transferTables())
            choices.tables << t.table;
        choices.folder = out.path();
        const ExportResult exported = exportData(office.session(), ExportFormat::Ravelmon, choices);
        env.addUser(QStringLiteral("Ana"), 5);
        env.login(QStringLiteral("Ana"));
        const ImportResult imported = importRavelmonFile(env.session(), checkRavelmonFile(env.session(), exported.file), true);
        EXPECT_GT(imported.total(), 10);
        EXPECT_EQ(imported.conflicts, 0);
    }

    // A device's answer, posted.
    const QByteArray answer = writeDeviceFile(sparseAnswer(), [&](const QString &s) { return deviceSectionLayout(env.session(), s); });
    DeviceImport(env.session(), FtpClient({})).stage(QStringLiteral("003"), DeviceType::Android, QStringLiteral("XDIS003.txt"), answer);
    EXPECT_EQ(DevicePosting(env.session()).post(QStringLiteral("003")), 1);
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Averias WHERE Tipo = 'NO ENCIENDE' AND Maquina IS NULL AND Hora IS NULL")).toInt(), 1);

    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    DatabaseCopy(db).copyTo(copy);
    const QStringList saved = test::everythingIn(db);

    test::SharedDatabase other(test::SharedDatabase::Kind::SqliteFile, env.session().schema());
    execute(other.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00009', 'BAR DE OTRO')"));
    try {
        DatabaseCopy(other.db()).restoreFrom(copy);
    } catch (const UserError &e) {
        FAIL() << e.message().toStdString();
    }
    const QStringList restored = test::everythingIn(other.db());
    ASSERT_EQ(restored.size(), saved.size());
    for (qsizetype i = 0; i < saved.size(); ++i)
        EXPECT_EQ(restored.at(i), saved.at(i));
}
