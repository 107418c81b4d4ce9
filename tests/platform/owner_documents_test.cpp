#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "machines/machine_record.h"
#include "parties/client_record.h"
#include "parties/company_record.h"
#include "platform/message_box.h"
#include "platform/owner_documents.h"

using namespace ravelmon;

namespace {

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// Clients, machines and companies share one rule for a typed document name: a plain name is
// put after the owner's stem, anything that could leave the documents folder is refused.
TEST(OwnerDocuments, TypedNamesThatLeaveTheFolderAreRefusedForEveryOwner)
{
    const QString folder = QStringLiteral("/srv/docs");
    const struct Owner {
        const char *what;
        OwnerDocuments docs;
        const char *stem;
    } owners[] = {
        {"client", parties::clientDocuments(folder, QStringLiteral("7")), "CLI_####7"},
        {"machine", machines::machineDocuments(folder, QStringLiteral("12")), "MAQ_##12"},
        {"company", parties::companyDocuments(folder, QStringLiteral("A")), "EMP_##############A"},
    };
    const struct Name {
        const char *typed;
        const char *file;   // after the stem and "_"; empty when refused
    } names[] = {
        {"Contrato", "Contrato.doc"},
        {"Contrato 2026", "Contrato 2026.doc"},
        {"  Anexo ", "Anexo.doc"},
        {"v1.2", "v1.2.doc"},
        {"", ""},
        {"   ", ""},
        {"..", ""},
        {"../fuera", ""},
        {"a/b", ""},
        {"/etc/passwd", ""},
        {"a\\b", ""},
        {"..\\fuera", ""},
        {"C:x", ""},
        {"a..b", ""},
    };
    for (const Owner &o : owners)
        for (const Name &n : names) {
            const QString expected = *n.file ? QDir(folder).filePath(QString::fromLatin1(o.stem) + '_' + QString::fromLatin1(n.file))
                                             : QString();
            EXPECT_EQ(o.docs.pathForNew(OwnerDocuments::Kind::Word, QString::fromLatin1(n.typed)), expected)
                << o.what << " '" << n.typed << "'";
        }
    // Without a documents folder nothing is created anywhere (an empty path is the working folder).
    EXPECT_EQ(parties::clientDocuments(QString(), QStringLiteral("7")).pathForNew(OwnerDocuments::Kind::Word, QStringLiteral("x")), QString());
    EXPECT_EQ(machines::machineDocuments(QString(), QStringLiteral("12")).pathForNew(OwnerDocuments::Kind::Excel, QStringLiteral("x")),
              QString());
    EXPECT_EQ(OwnerDocuments::refusedNameMessage(), QStringLiteral("Nombre de documento no válido"));
}

TEST(OwnerDocuments, ListsOnlyTheOwnersOwnDocumentsOfTheKind)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // Client 12345 and client 123456: the longer code starts with the shorter one's stem.
    for (const char *n : {"CLI_12345_Contrato.doc", "CLI_12345_Anexo.DOC", "CLI_123456_Otro.doc", "CLI_12345_Foto.jpg",
                          "CLI_12345.xls.doc", "MAQ_12345_Maquina.doc"})
        touch(d.filePath(QString::fromLatin1(n)));
    const OwnerDocuments docs = parties::clientDocuments(dir.path(), QStringLiteral("12345"));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Word), (QStringList{"Anexo.DOC", "Contrato.doc"}));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Pdf), QStringList());
    EXPECT_EQ(parties::clientDocuments(dir.path() + QStringLiteral("/falta"), QStringLiteral("12345")).list(OwnerDocuments::Kind::Word),
              QStringList());

    // At most 48 entries.
    for (int i = 0; i < 50; ++i)
        touch(d.filePath(QStringLiteral("MAQ_##12_%1.pdf").arg(i, 2, 10, QLatin1Char('0'))));
    const QStringList listed = machines::machineDocuments(dir.path(), QStringLiteral("12")).list(OwnerDocuments::Kind::Pdf);
    EXPECT_EQ(listed.size(), OwnerDocuments::MaxListed);
    EXPECT_EQ(listed.last(), QStringLiteral("47.pdf"));
}

TEST(OwnerDocuments, OnlyALoneDocumentNamedInCapitalsAfterItsOwnerIsRenamed)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    touch(d.filePath("EMP_##############A.JPG"));
    touch(d.filePath("MAQ_##12.pdf"));   // not in capitals: left as it is
    touch(d.filePath("MAQ_##13.PDF"));   // not alone: left as it is
    touch(d.filePath("MAQ_##13_Factura.pdf"));
    EXPECT_EQ(parties::companyDocuments(dir.path(), QStringLiteral("A")).list(OwnerDocuments::Kind::Jpg),
              QStringList{QStringLiteral("Sin nombre (versión 8).jpg")});
    EXPECT_TRUE(QFile::exists(d.filePath(QStringLiteral("EMP_##############A_Sin nombre (versión 8).jpg"))));
    EXPECT_EQ(machines::machineDocuments(dir.path(), QStringLiteral("12")).list(OwnerDocuments::Kind::Pdf), QStringList());
    EXPECT_TRUE(QFile::exists(d.filePath("MAQ_##12.pdf")));
    EXPECT_EQ(machines::machineDocuments(dir.path(), QStringLiteral("13")).list(OwnerDocuments::Kind::Pdf), QStringList{"Factura.pdf"});
    EXPECT_TRUE(QFile::exists(d.filePath("MAQ_##13.PDF")));
}

TEST(OwnerDocuments, EachOwnerNamesItsFilesWithItsPrefixAndPaddedCode)
{
    const struct {
        OwnerDocuments::Owner owner;
        const char *code;
        const char *file;
    } cases[] = {
        {OwnerDocuments::Owner::Client, "7", "CLI_####7_Contrato.pdf"},
        {OwnerDocuments::Owner::Client, " 00007 ", "CLI_00007_Contrato.pdf"},
        {OwnerDocuments::Owner::Machine, "12", "MAQ_##12_Contrato.pdf"},
        {OwnerDocuments::Owner::Machine, "12345", "MAQ_12345_Contrato.pdf"},
        {OwnerDocuments::Owner::Company, "B12", "EMP_############B12_Contrato.pdf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OwnerDocuments::of(c.owner, QStringLiteral("/docs"), QString::fromLatin1(c.code)).pathOf(QStringLiteral("Contrato.pdf")),
                  QStringLiteral("/docs/") + QString::fromLatin1(c.file))
            << c.code;
}

TEST(OwnerDocuments, AttachReplacesAnEarlierCopyAndReportsWhatFailed)
{
    QTemporaryDir docs, elsewhere;
    const QDir d(docs.path());
    ScriptedMessageBox msg;
    const OwnerDocuments machine = OwnerDocuments::of(OwnerDocuments::Owner::Machine, docs.path(), QStringLiteral("12"));
    const QString source = QDir(elsewhere.path()).filePath(QStringLiteral("Factura.pdf"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("segunda");
    }
    touch(d.filePath(QStringLiteral("MAQ_##12_Factura.pdf")));   // attached before
    EXPECT_TRUE(machine.attach(source, msg));
    EXPECT_EQ(msg.last(), QStringLiteral("El fichero se ha adjuntado con éxito."));
    QFile copied(d.filePath(QStringLiteral("MAQ_##12_Factura.pdf")));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("segunda"));

    // A file that went away before "Adjuntar": nothing is copied.
    const QString gone = QDir(elsewhere.path()).filePath(QStringLiteral("Perdido.pdf"));
    EXPECT_FALSE(machine.attach(gone, msg));
    EXPECT_EQ(msg.last(), QStringLiteral("El fichero %1 ya no existe").arg(gone));
    EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("MAQ_##12_Perdido.pdf"))));

    // A copy that cannot be made is reported, never announced as done.
    ASSERT_TRUE(d.mkpath(QStringLiteral("MAQ_##13_Factura.pdf/dentro")));
    msg.clear();
    EXPECT_FALSE(OwnerDocuments::of(OwnerDocuments::Owner::Machine, docs.path(), QStringLiteral("13")).attach(source, msg));
    ASSERT_EQ(msg.shown().size(), 1u);
    EXPECT_EQ(msg.shown().front().kind, MsgKind::Error);
    EXPECT_TRUE(msg.last().startsWith(QStringLiteral("No se ha podido adjuntar el fichero"))) << msg.last().toStdString();
}

TEST(OwnerDocuments, NewDocumentOpensAnExistingOneAndRefusesSeparators)
{
    QTemporaryDir docs;
    const QDir d(docs.path());
    QStringList opened;
    DocumentOpenerOverride opener([&](const QString &p) {
        opened << p;
        return true;
    });
    ScriptedMessageBox msg;
    const OwnerDocuments client = OwnerDocuments::of(OwnerDocuments::Owner::Client, docs.path(), QStringLiteral("7"));
    {
        QFile f(d.filePath(QStringLiteral("CLI_####7_Contrato.doc")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("escrito");
    }
    msg.answerText(QStringLiteral("Contrato"));
    EXPECT_EQ(client.newDocument(OwnerDocuments::Kind::Word, msg), d.filePath(QStringLiteral("CLI_####7_Contrato.doc")));
    EXPECT_EQ(QFileInfo(d.filePath(QStringLiteral("CLI_####7_Contrato.doc"))).size(), 7);   // kept as it was
    for (const char *typed : {"a/b", "..\\fuera", ".."}) {
        msg.answerText(QString::fromLatin1(typed));
        EXPECT_EQ(client.newDocument(OwnerDocuments::Kind::Excel, msg), QString()) << typed;
        EXPECT_EQ(msg.last(), OwnerDocuments::refusedNameMessage()) << typed;
    }
    msg.answerText(std::nullopt);   // cancelled
    EXPECT_EQ(client.newDocument(OwnerDocuments::Kind::Excel, msg), QString());
    EXPECT_EQ(opened, QStringList{d.filePath(QStringLiteral("CLI_####7_Contrato.doc"))});

    // A document the desktop cannot open is reported.
    DocumentOpenerOverride failing([](const QString &) { return false; });
    EXPECT_FALSE(client.open(QStringLiteral("Contrato.doc"), msg));
    EXPECT_TRUE(msg.last().startsWith(QStringLiteral("No se puede abrir el documento"))) << msg.last().toStdString();
}
