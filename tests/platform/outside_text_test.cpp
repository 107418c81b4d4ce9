#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "collections/device_files.h"
#include "collections/ravelmon_file.h"
#include "platform/errors.h"
#include "platform/outside_text.h"

using namespace ravelmon;
using namespace ravelmon::collections;

inline namespace outside_text_test {

// A text as another program may send it, and what becomes of it: refused with a reason (part of
// it) or taken as the text.
struct OutsideText {
    const char *name;
    QByteArray bytes;
    const char *fault;    // empty: taken
    const char *taken;    // the text taken (UTF-8)
};

const OutsideText outsideTexts[] = {
    {"plain ASCII", "BAR UNO 7", "", "BAR UNO 7"},
    {"UTF-8 letters", "CAF\xc3\x89 LA CORU\xc3\x91" "A \xe2\x82\xac", "", "CAFÉ LA CORUÑA €"},
    {"the first letter after the controls", "A\xc2\xa0" "B", "", "A\u00a0B"},
    {"Latin-1 inside", "ESPA\xd1" "A", "UTF-8", ""},
    {"Latin-1 at the end", "CAF\xc9", "UTF-8", ""},
    {"Latin-1 at the end of a longer name", "LA CORU\xd1", "UTF-8", ""},
    {"a sequence cut after its second byte", "EURO \xe2\x82", "UTF-8", ""},
    {"an overlong slash", "A\xc0\xaf" "B", "UTF-8", ""},
    {"a surrogate", "A\xed\xa0\x80" "B", "UTF-8", ""},
    {"NUL", QByteArray("A\0B", 3), "carácter nulo", ""},
    {"escape", "\x1b[2J", "carácter de control (código 27)", ""},
    {"DEL", "A\x7f", "carácter de control (código 127)", ""},
    {"C1 control sequence introducer", "BAR\xc2\x9b" "31m", "carácter de control (código 155)", ""},
    {"C1 next line", "A\xc2\x85" "B", "carácter de control (código 133)", ""},
    {"C1 first", "A\xc2\x80", "carácter de control (código 128)", ""},
};

// A device file with the text as the value of a memo column, line 4.
QByteArray deviceFileWith(const QByteArray &text)
{
    return "XDIS001*5\r\n===RecPDA*1\r\nCodLocal*Notas\r\n00001*" + text + "\r\n==*\r\n";
}

const TableDef &deviceLayout()
{
    static const TableDef t = [] {
        TableDef d(QStringLiteral("RecPDA"));
        d.text(QStringLiteral("CodLocal"), 5).memo(QStringLiteral("Notas"));
        return d;
    }();
    return t;
}

// A RAVELMON file with the text as a client's name: written by the program's own writer, the
// name's bytes then put in place (the reader refuses a value before the checksum is known).
QByteArray ravelmonFileWith(const QString &folder, const QByteArray &text, qint64 *line)
{
    const QString path = folder + QStringLiteral("/texto.rvm");
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        TableDef clientes(QStringLiteral("Clientes"));
        clientes.text(QStringLiteral("Codigo"), 5).text(QStringLiteral("Local"), 60);
        RavelmonHeader h;
        h.installation = QStringLiteral("OTRA");
        h.company = QStringLiteral("E1");
        h.from = h.to = QDate(2026, 11, 30);
        h.created = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
        h.counts = {{QStringLiteral("Clientes"), 0}};
        RavelmonWriter w(f, h);
        w.beginTable(QStringLiteral("Clientes"), {clientes.column(QStringLiteral("Codigo")), clientes.column(QStringLiteral("Local"))});
        w.row({QStringLiteral("00001"), QStringLiteral("@NOMBRE@")});
        w.finish();
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    *line = bytes.left(bytes.indexOf("@NOMBRE@")).count('\n') + 1;
    return bytes.replace("@NOMBRE@", text);
}

} // namespace outside_text_test

// One rule for every file from outside: the same texts are refused, or taken as the same text,
// by the check itself and by both files that use it.
TEST(OutsideText, TheDeviceFilesAndTheTransferFilesTakeOnlyWholeUtf8WithoutControls)
{
    QTemporaryDir dir;
    for (const OutsideText &c : outsideTexts) {
        SCOPED_TRACE(c.name);
        const QString fault = QString::fromUtf8(c.fault);
        const QString taken = QString::fromUtf8(c.taken);

        QString decoded;
        const QString why = outsideTextFault(c.bytes, &decoded);
        if (fault.isEmpty()) {
            EXPECT_EQ(why, QString());
            EXPECT_EQ(decoded, taken);
        } else {
            EXPECT_TRUE(why.contains(fault)) << why.toStdString();
        }

        // The device file: refused naming its file, line and field, or the value as sent.
        QString device;
        try {
            const DeviceFile f = readDeviceFile(deviceFileWith(c.bytes), QStringLiteral("XDIS001.txt"),
                                                [](const QString &) { return &deviceLayout(); });
            device = f.sections.first().rows.first().at(1).toString();
        } catch (const UserError &e) {
            device = e.message();
        }
        if (fault.isEmpty()) {
            EXPECT_EQ(device, taken);
        } else {
            EXPECT_TRUE(device.startsWith(QStringLiteral("Fichero XDIS001.txt no válido, línea 4: el campo Notas ")))
                << device.toStdString();
            EXPECT_TRUE(device.contains(fault)) << device.toStdString();
        }

        // The RAVELMON file: refused naming line, field and table, or the value as sent.
        qint64 line = 0;
        const QByteArray bytes = ravelmonFileWith(dir.path(), c.bytes, &line);
        const QString path = dir.filePath(QStringLiteral("llegado.rvm"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        QString transfer;
        try {
            RavelmonReader reader(path);
            reader.next();   // the table
            transfer = reader.next().fields.at(1).value_or(QString());
        } catch (const UserError &e) {
            transfer = e.message();
        }
        if (fault.isEmpty()) {
            EXPECT_EQ(transfer, taken);
        } else {
            EXPECT_TRUE(transfer.startsWith(QStringLiteral("Fichero RAVELMON no válido, línea %1, campo Local de la tabla Clientes: ").arg(line)))
                << transfer.toStdString();
            EXPECT_TRUE(transfer.contains(fault)) << transfer.toStdString();
        }
    }
}

// What a text of the program's own tables may hold: line ends (a word processor's line and page
// breaks among them) and tabs in any; in a text of several lines (a note) any control character
// but NUL, as earlier notes boxes kept them from a paste; elsewhere no other.
TEST(StoredText, LineEndsEverywhereOtherControlsOnlyInNotes)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char *oneLine;    // the fault in a one-line text; empty: taken
        const char *severalLines;
    } cases[] = {
        {"line ends and tabs", "A\r\nB\tC\nD", "", ""},
        {"a word processor's line and page breaks", "A\x0b" "B\x0c" "C", "", ""},
        {"a table cell's mark", "A\x07" "B", "carácter de control (código 7)", ""},
        {"an escape sequence", "\x1b[2J", "carácter de control (código 27)", ""},
        {"a C1 control", "A\xc2\x9b" "B", "carácter de control (código 155)", ""},
        {"NUL", QByteArray("A\0B", 3), "carácter nulo", "carácter nulo"},
        {"Latin-1", "CAF\xc9", "UTF-8", "UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool several : {false, true}) {
            QString decoded;
            const QString why = storedTextFault(c.bytes, &decoded, several);
            const QString fault = QString::fromUtf8(several ? c.severalLines : c.oneLine);
            if (fault.isEmpty()) {
                EXPECT_EQ(why, QString());
                EXPECT_EQ(decoded.toUtf8(), c.bytes);
                EXPECT_EQ(storedCharacterFault(decoded, several), QString());
            } else {
                EXPECT_TRUE(why.contains(fault)) << why.toStdString();
            }
        }
    }
}
