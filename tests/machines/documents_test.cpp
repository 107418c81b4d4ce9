/*
 * Tests machineDocuments, which finds a machine's files by the prefix MAQ_, the code padded with #
 * to four characters and an underscore, and groups them by extension kind. Before listing, it
 * renames a lone file that has no name part.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "machines/machine_record.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {
// Creates an empty file; a failed ASSERT here ends only this helper, not the test.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(MachineDocuments, ListsTheMachinesOwnFilesByKind)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    touch(d.filePath("MAQ_##12_Factura.pdf"));
    touch(d.filePath("MAQ_##12_Foto.pdf"));
    touch(d.filePath("MAQ_##12_Foto.jpg"));
    // MAQ_#123 and the CLI_ file belong to other owners and must not be listed.
    touch(d.filePath("MAQ_#123_Otra.pdf"));
    touch(d.filePath("CLI_###12_Cliente.pdf"));
    const auto docs = machineDocuments(dir.path(), QStringLiteral("12"));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Pdf), (QStringList{"Factura.pdf", "Foto.pdf"}));
    EXPECT_EQ(docs.list(OwnerDocuments::Kind::Jpg), QStringList{"Foto.jpg"});
    EXPECT_EQ(docs.pathOf("Foto.pdf"), d.filePath("MAQ_##12_Foto.pdf"));
    // A new Word file gets the .doc extension and the same prefix.
    EXPECT_EQ(docs.pathForNew(OwnerDocuments::Kind::Word, "Contrato"), d.filePath("MAQ_##12_Contrato.doc"));
    // paddedCode trims the code and pads it on the left with # to the width, so " 7 " at width 5
    // gives ####7; a code already that wide is kept as it is.
    EXPECT_EQ(OwnerDocuments::paddedCode(QStringLiteral(" 7 "), 5), QStringLiteral("####7"));
    EXPECT_EQ(OwnerDocuments::paddedCode(QStringLiteral("ABCD"), 4), QStringLiteral("ABCD"));
}

TEST(MachineDocuments, OldSingleDocumentIsRenamedBeforeListing)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    // A file with no name part and an upper-case extension is renamed to the fixed name and listed
    // under that name.
    touch(d.filePath("MAQ_##12.PDF"));
    EXPECT_EQ(machineDocuments(dir.path(), QStringLiteral("12")).list(OwnerDocuments::Kind::Pdf),
              QStringList{QStringLiteral("Sin nombre (versión 8).pdf")});
    EXPECT_TRUE(QFile::exists(d.filePath(QStringLiteral("MAQ_##12_Sin nombre (versión 8).pdf"))));
}
