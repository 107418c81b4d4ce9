#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "machines/machine_record.h"
#include "parties/client_record.h"
#include "parties/company_record.h"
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
