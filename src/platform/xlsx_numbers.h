#pragma once

// The numbers of a workbook as the program holds them.
//
// libxlsxwriter, as Debian builds it, writes a number cell's value with sixteen significant
// digits ("%.16G"): 798,69 goes into the sheet as 798.6900000000001, 83,40 as
// 83.40000000000001 and 9830,80 as 9830.799999999999. Read back into a double it is the same
// number, but not the text of the amount: whoever takes the text (an accounting program that
// imports amounts of two decimals, a user looking at a cell's value) sees the slip. The
// workbook's writers therefore let the library write a workbook of their own and copy it into the
// user's file through `copyXlsxNumbersAsHeld`, which writes every number cell as the shortest text
// that reads back as the same double: an amount as its cents, a count as its digits.
//
// Who calls it: every writer of a workbook (listings, invoices, accounting entries, data
// exports), once the library has closed it. Nothing but the numbers' text changes: the sheets are
// copied cell by cell as they were, and the other parts of the package byte for byte as they were
// compressed (libzip reads and writes the package). It reads and writes in pieces, so a sheet of
// any size costs the same memory.

#include <QByteArray>
#include <QString>

#include "platform/private_file.h"

class QIODevice;

namespace ravelmon {

// Copies the workbook `source` (a package as libxlsxwriter closes it; read from its start, with
// seeks) into `target` (written from its position, with seeks back to complete each part's
// header), its number cells written as held. False with `error` set when the source is not such
// a package or a device fails.
bool copyXlsxNumbersAsHeld(QIODevice &source, QIODevice &target, QString *error = nullptr);

// A workbook libxlsxwriter writes for the user, whole or not at all (WholeFile): the library
// writes `libraryPath()`, a temporary of its own beside the file, and `commit()` copies it, its
// numbers as held, into the file, which then takes its name. Either temporary that is left goes
// when this goes.
class WholeWorkbook {
public:
    explicit WholeWorkbook(const QString &path) : file_(path), book_(path) {}

    // Both temporaries made; false with `errorString()` when the folder refuses them.
    bool open();
    // Where libxlsxwriter writes, as workbook_new takes a file name.
    QByteArray libraryPath() const;
    // The library's workbook copied into the file (as above), then the file takes its name.
    bool commit();
    const QString &errorString() const { return error_; }

private:
    WholeFile file_, book_;
    QString error_;
};

} // namespace ravelmon
