#pragma once

#include <QString>
#include <QStringList>

#include "platform/dates.h"

namespace ravelmon::collection_reports {

// The choices of the collection listings window that the listings name under the company
// line, as typed there.
struct ListingHeading {
    QString empresa;                       // company code chosen in "Control"
    QString desdeFecha = EmptyDateText;    // dd/mm/yyyy
    QString hastaFecha = EmptyDateText;
    QString recaudador;
    QString zona;
    QString comercial;
    QString cliente;
    QString desdeFecha2 = EmptyDateText;   // comparison period
    QString hastaFecha2 = EmptyDateText;
};

// How a listing words its third line: whether it names the sales representative, and what
// a chosen client is called when it replaces the line.
struct HeadingStyle {
    bool comercial = false;
    enum Client { Local, Cliente } client = Local;
    bool comparison = false;
};

// The lines under the company name: control, period, collector/zone (or the client) and,
// for comparisons, the comparison period.
QStringList listingHeadingLines(const ListingHeading &h, HeadingStyle style);

} // namespace ravelmon::collection_reports
