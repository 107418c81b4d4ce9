#pragma once

// The program's own transfer file: collections and the records they stand on, carried between
// two installations. Layout, checksum and versions are described in docs/ravelmon_files.md;
// this is the one place in code that writes and reads it.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>

#include "platform/schema.h"

namespace ravelmon::collections {

// 2: the checksum covers the header's first lines too, and invoices come before collections.
inline constexpr int RavelmonFormatVersion = 2;

struct RavelmonHeader {
    int version = RavelmonFormatVersion;
    QString installation;                          // the sending installation's control-record ID
    QString company;
    QDate from, to;                                // the period of the collections
    QDateTime created;
    std::vector<std::pair<QString, qint64>> counts; // rows of each table, in file order
    QByteArray checksum;                           // SHA-256 of the body, lower-case hex
};

// A value as the file writes it: dates ISO, money with its four decimals, a point for decimals,
// booleans 0/1; null is written apart (see RavelmonWriter).
QString ravelmonText(const QVariant &value, ColType type);
// The typed value of a field's text, or the Spanish reason it does not fit the column (its
// type, its width or its limits: numberLimits, limitsText). Beyond them a value is damage, never
// business, and the file is refused (docs/ravelmon_files.md).
std::optional<QVariant> ravelmonValue(const QString &text, const Column &column, QString *why);

// Writes one file in a single pass: the header goes first with room kept for the counts and the
// checksum, which finish() writes over it once the body is known.
class RavelmonWriter {
public:
    // `header.counts` names the tables that will follow, in order.
    RavelmonWriter(QFile &file, RavelmonHeader header);
    void beginTable(const QString &table, const std::vector<const Column *> &columns);
    // One row, values in the order of beginTable's columns; a null value is written as null.
    void row(const std::vector<QVariant> &values);
    // Writes the counts and the checksum into the header; throws UserError when the disk fails.
    void finish();

private:
    void write(const QByteArray &bytes, bool body);
    QFile &file_;
    RavelmonHeader header_;
    std::vector<const Column *> columns_;
    int table_ = -1;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    QByteArray line_;
};

// The refusal of a file for one value: "Fichero RAVELMON no válido, línea N, campo C de la
// tabla T: why. No se importa nada."
[[noreturn]] void refuseRavelmonField(qint64 line, const QString &table, const QString &field, const QString &why);

// Reads one file line by line. Every problem is a UserError naming the line (and the field).
// The header is checked as it is read; each row's fields come as text, checked as text (UTF-8,
// the characters a text of its column holds), not yet against their columns' type and width.
class RavelmonReader {
public:
    // With the schema of the tables it fills, each text is checked as its column may hold it
    // (a note may hold the control characters a paste left in it); without it, or for a column
    // the schema lacks, as a one-line text.
    explicit RavelmonReader(const QString &path, const Schema *schema = nullptr);
    const RavelmonHeader &header() const { return header_; }

    struct Item {
        enum Kind { Table, Row, End } kind = End;
        QString table;                     // Table: its name
        QStringList columns;               // Table: the column names as the file gives them
        std::vector<std::optional<QString>> fields;   // Row: texts in column order, nullopt = null
        qint64 line = 0;
    };
    // The next table start or row; End after the last one.
    Item next();
    // The checksum of the header's signed lines and the body read so far (complete once next()
    // returned End).
    QByteArray bodyChecksum() { return hash_.result().toHex(); }

private:
    // The next line without its end (LF, or CR LF); false when the file ends inside it.
    bool readWholeLine(QByteArray *line);
    // A header line; the file ending before it or inside it is refused.
    QByteArray readLine();
    [[noreturn]] void cutShort() const;
    // A line as the writer wrote it (ending in LF) into the checksum.
    void hashLine(const QByteArray &line);
    // A header line read into the checksum.
    QByteArray readSignedLine();
    QString headerText(const QByteArray &bytes, const char *field, int maxChars) const;
    QDate headerDate(const QByteArray &bytes, const char *field) const;
    [[noreturn]] void fail(const QString &why) const;
    QFile file_;
    RavelmonHeader header_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 line_ = 0;
    QString table_;
    QStringList columns_;
    const Schema *schema_ = nullptr;
    std::vector<bool> severalLines_;   // of each column of the table being read
};

// Checks the header against the body once it has been read whole: the checksum and the tables
// and rows of each (`seen`, in body order). Throws UserError saying whether the file is cut short
// or altered.
void checkRavelmonBody(const RavelmonHeader &header, const QByteArray &bodyChecksum,
                       const std::vector<std::pair<QString, qint64>> &seen);

} // namespace ravelmon::collections
