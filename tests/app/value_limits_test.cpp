#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/all_tables.h"
#include "collections/ravelmon_file.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/schema.h"

using namespace ravelmon;

// A value beyond what its column may hold, as a RAVELMON file writes it and as a save is handed
// it, refused alike by the import and the save, each naming the field, from the one description
// of the column. A copy of a database holding it (stored before the limits held) is restored
// with it, and it is listed by the same description, naming table, key and field; what the
// program works out or stores itself (an amount of a listing's work table, a sum's float
// artefact, the four decimals of a computed tax) is restored as it is and not listed.
TEST(ValueLimits, TheImportAndTheSaveRefuseWhatAColumnCannotHoldTheRestoreTakesAndListsIt)
{
    struct Case {
        const char *table;
        const char *field;
        const char *row;        // the row changed in the copy
        const char *stored;     // as the copy holds it (SQL)
        const char *listed;     // what is listed once it is restored; empty: nothing
        const char *fileText;   // as a file writes it; null: no file carries it
        const char *import;     // what the import's refusal says
        QVariant saved;         // handed to a record's save; null: none
        const char *save;       // what the save's refusal says
    };
    const QString dates = QStringLiteral("fuera de lo admitido para fechas (del 01/01/1900 al 31/12/2099)");
    const QString amounts = QStringLiteral("fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)");
    const char *collection = "Tabla Recauda, clave Fecha «2026-12-01», CodLocal «00001», Maquina «M001»";
    const Case cases[] = {
        {"Recauda", "Fecha", "Maquina = 'M001'", "'0325-12-15'",
         "Tabla Recauda, clave Fecha «0325-12-15», CodLocal «00001», Maquina «M001»: el campo Fecha tiene «0325-12-15», %D.",
         "0325-12-15", "«0325-12-15» está %D", QDate(325, 12, 15), "El campo Fecha tiene «15/12/0325», %D."},
        {"Recauda", "Fecha", "Maquina = 'M001'", "'9999-12-15'",
         "Tabla Recauda, clave Fecha «9999-12-15», CodLocal «00001», Maquina «M001»: el campo Fecha tiene «9999-12-15», %D.",
         "9999-12-15", "«9999-12-15» está %D", QDate(9999, 12, 15), "El campo Fecha tiene «15/12/9999», %D."},
        {"Recauda", "EurBruto", "Maquina = 'M001'", "5000000", "%C: el campo EurBruto tiene «5000000», %A.", "5000000.0000",
         "«5000000.0000» está %A", QVariant::fromValue(Money::fromInt(5000000)), "El campo EurBruto tiene «5.000.000,00», %A."},
        {"Recauda", "EurBruto", "Maquina = 'M001'", "-1000000.01", "%C: el campo EurBruto tiene «-1000000.01», %A.", "-1000000.0100",
         "«-1000000.0100» está %A", QVariant::fromValue(Money::fromCents(-100000001)), "El campo EurBruto tiene «-1.000.000,01», %A."},
        // A Money holds four decimals: a save is handed none with more; one stored is listed.
        {"Recauda", "EurBruto", "Maquina = 'M001'", "90.00001",
         "%C: el campo EurBruto tiene «90.00001», con más de los cuatro decimales de un importe.", "90.00001",
         "«90.00001» no es un valor de tipo importe", {}, ""},
        {"Recauda", "Dias", "Maquina = 'M001'", "40000", "%C: el campo Dias tiene «40000», fuera de lo admitido para días (de 0 a 36.600).",
         "40000", "«40000» está fuera de lo admitido para días (de 0 a 36.600)", 40000.0,
         "El campo Dias tiene «40000», fuera de lo admitido para días (de 0 a 36.600)."},
        {"MAQUINAS", "Entrada1", "Codigo = 'M001'", "1e300",
         "Tabla MAQUINAS, clave Codigo «M001»: el campo Entrada1 tiene «1e+300», fuera de lo admitido para un número (menos de "
         "1.000.000.000.000.000 en valor absoluto).",
         "1e+300", "«1e+300» está fuera de lo admitido para un número (menos de 1.000.000.000.000.000 en valor absoluto)", 1e300,
         "El campo Entrada1 tiene «1e+300», fuera de lo admitido para un número (menos de 1.000.000.000.000.000 en valor absoluto)."},
        // The operator's share: "50" with a slip of the cursor is 5050.
        {"MAQUINAS", "Margen", "Codigo = 'M001'", "5050",
         "Tabla MAQUINAS, clave Codigo «M001»: el campo Margen tiene «5050», fuera de lo admitido para porcentajes (de 0 a 100).",
         "5050", "«5050» está fuera de lo admitido para porcentajes (de 0 a 100)", 5050,
         "El campo Margen tiene «5050», fuera de lo admitido para porcentajes (de 0 a 100)."},
        {"Recauda", "Margen", "Maquina = 'M001'", "-1", "%C: el campo Margen tiene «-1», fuera de lo admitido para porcentajes (de 0 a 100).",
         "-1", "«-1» está fuera de lo admitido para porcentajes (de 0 a 100)", -1,
         "El campo Margen tiene «-1», fuera de lo admitido para porcentajes (de 0 a 100)."},
        {"Clientes", "Margen", "Codigo = '00001'", "101",
         "Tabla Clientes, clave Codigo «00001»: el campo Margen tiene «101», fuera de lo admitido para porcentajes (de 0 a 100).",
         "101", "«101» está fuera de lo admitido para porcentajes (de 0 a 100)", 101,
         "El campo Margen tiene «101», fuera de lo admitido para porcentajes (de 0 a 100)."},
        // Taken: what the program itself stores.
        {"MAQUINAS", "Margen", "Codigo = 'M001'", "100", "", "100", "", 100, ""},
        {"Recauda", "EurBruto", "Maquina = 'M001'", "1000000", "", "1000000.0000", "", QVariant::fromValue(Money::fromInt(1000000)), ""},
        {"Recauda", "EurBruto", "Maquina = 'M001'", "0.1 + 0.2", "", nullptr, "", {}, ""},
        {"Recauda", "EurTasas", "Maquina = 'M001'", "12.3456", "", "12.3456", "", QVariant::fromValue(Money::fromUnits(123456)), ""},
        {"Recauda", "Fecha", "Maquina = 'M001'", "'1900-01-01'", "", "1900-01-01", "", QDate(1900, 1, 1), ""},
        {"MAQUINAS", "Entrada1", "Codigo = 'M001'", "999999999999999", "", "999999999999999", "", 999999999999999.0, ""},
        {"TelemetriaDia", "Entradas", "Fecha = '2026-12-01'", "2500000.123456789", "", nullptr, "", {}, ""},
    };
    Schema schema;
    declareAllTables(schema);
    QTemporaryDir dir;
    DbConfig config;
    config.database = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    Database db(QStringLiteral("Ravelmon"), config, &schema);
    db.open();
    db.ensureSchema();
    for (const char *sql : {"INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')", "INSERT INTO MAQUINAS (Codigo) VALUES ('M001')",
                            "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-12-01', '00001', 'M001', 100)",
                            "INSERT INTO TelemetriaDia (Fecha, Entradas) VALUES ('2026-12-01', 10)"})
        execute(db, QString::fromLatin1(sql));
    const QString copy = dir.filePath(QStringLiteral("copia.sqlite"));
    const QString changed = dir.filePath(QStringLiteral("cambiada.sqlite"));
    DatabaseCopy(db).copyTo(copy);
    const auto words = [&](const char *text) {
        return QString::fromUtf8(text).replace(QStringLiteral("%D"), dates).replace(QStringLiteral("%A"), amounts)
            .replace(QStringLiteral("%C"), QString::fromUtf8(collection));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field + " " + c.stored);
        const Column &column = *schema.get(QString::fromLatin1(c.table)).column(QString::fromLatin1(c.field));

        // The restore of a copy that holds it, and what it lists then.
        QFile::remove(changed);
        ASSERT_TRUE(QFile::copy(copy, changed));
        {
            DbConfig other;
            other.database = changed;
            Database hostile(QStringLiteral("cambiada"), other);
            hostile.open();
            execute(hostile, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4").arg(QString::fromLatin1(c.table), QString::fromLatin1(c.field),
                                                                                QString::fromLatin1(c.stored), QString::fromLatin1(c.row)));
        }
        QString refusal;
        DatabaseCopy::KeptAsStored kept;
        try {
            kept = DatabaseCopy(db).restoreFrom(changed);
        } catch (const UserError &e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(kept.beyondLimits, *c.listed ? QStringList{words(c.listed)} : QStringList{});
        // The database as it was, for the save below.
        DatabaseCopy(db).restoreFrom(copy);

        // The import of a file that gives it.
        if (c.fileText) {
            QString why;
            const std::optional<QVariant> read = collections::ravelmonValue(QString::fromUtf8(c.fileText), column, &why);
            EXPECT_EQ(why, *c.import ? words(c.import) : QString());
            EXPECT_EQ(read.has_value(), !*c.import);
        }

        // A record's save that writes it, and the same record saved again unchanged once the
        // database holds it (an older installation's): kept.
        if (!c.saved.isNull()) {
            Dataset ds(db, QString::fromLatin1(c.table));
            ds.open();
            ds.edit();
            ds.setValue(column.name, c.saved);
            QString said;
            try {
                ds.post();
            } catch (const UserError &e) {
                said = e.message();
                ds.cancel();
            }
            EXPECT_EQ(said, *c.save ? words(c.save) : QString());
        }
    }
    // Stored before this version held it: a record holding it is saved again for another change.
    execute(db, QStringLiteral("UPDATE Recauda SET Fecha = '0325-12-15'"));
    Dataset ds(db, QStringLiteral("Recauda"));
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("Zona"), QStringLiteral("NORTE"));
    EXPECT_NO_THROW(ds.post());
}
