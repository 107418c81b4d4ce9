#pragma once

// The files exchanged with the hand-held devices: route files the office sends to a device
// (folder "outPC") and device files a device sends back (folder "inPC"). The format is
// described in docs/device_files.md. In short, lines end in CR LF, text is UTF-8:
//
//   <ID>DIS<device>*<number of lines of the file>
//   ===<section>*<number of records>
//   <column>*<column>*...                 the section's column names
//   <value>*<value>*...                   one line per record
//   ...
//   ==*
//
// A value is empty for "no value"; "%", "*", CR and LF inside a value are written %25, %2A,
// %0D, %0A. Dates are yyyy-MM-dd, times HH:mm:ss, amounts and numbers with a point, booleans 0/1.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "platform/schema.h"

namespace ravelmon::collections {

struct DeviceFileSection {
    QString name;
    QStringList columns;
    QList<QVariantList> rows;   // program values: QDate, QTime, Money, double, qlonglong, bool, QString
    int firstLine = 0;          // the file's line of the first record (read files only), so a refusal names it
};

struct DeviceFile {
    QString installation;   // the control record's ID
    QString device;         // "001" ...
    QList<DeviceFileSection> sections;

    // The file's name on the server: ID + "DIS" + device + ".txt", a name and never a path (an ID
    // of "../x" goes as "..x": plainFileName).
    static QString fileName(const QString &installation, const QString &device);
    const DeviceFileSection *section(const QString &name) const;
    DeviceFileSection &add(const QString &name, const QStringList &columns);
};

// The column types of a section's values: nullptr for a section the reader does not know.
using SectionLayout = std::function<const TableDef *(const QString &section)>;

QByteArray writeDeviceFile(const DeviceFile &file, const SectionLayout &layout);

// Reads a whole file and checks it: the header, the line count, every section and its count,
// every column (known to the section's layout) and every value, within what its column admits
// (beyondLimits: an amount of millions, a date of another century). Anything wrong refuses the
// whole file with UserError naming `fileName` and the line.
DeviceFile readDeviceFile(const QByteArray &data, const QString &fileName, const SectionLayout &layout);

// One value as written in a file, and back (nullopt when the text is not of the type).
QString formatDeviceValue(ColType type, const QVariant &v);
std::optional<QVariant> parseDeviceValue(ColType type, const QString &text);

} // namespace ravelmon::collections
