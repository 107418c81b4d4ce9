#pragma once

#include <QByteArray>
#include <QString>

namespace ravelmon {
class Session;
namespace invoicing {

struct TaxReturn;

// The two files of a model 045 return. No record design of the tax office could be found, so
// both layouts are ours; docs/tax_returns.md describes them field by field, and the layout of
// each lives here alone.

// "Mod. 045 xml": one UTF-8 XML document, the company, the period, one element per machine
// and the totals.
QByteArray model045Xml(const TaxReturn &r);

// "Mod. 045 Soporte magnético": fixed-width records of 250 characters in ISO-8859-1, each
// ended by CR LF: one declarant record (type 1) and one record per machine (type 2). Texts are
// in upper case without accents (Ñ and Ç kept), left-aligned and cut to their width; numbers are
// right-aligned with zeros; amounts in cents. A number or a code (NIF, operator registration,
// machine, permit...) wider than its field refuses the file (UserError naming every such field
// with its company, and machine) rather than being cut.
QByteArray model045Magnetic(const TaxReturn &r);

// The proposed file name of a return's file: "Modelo045_2024_1T.xml" or ".txt".
QString model045FileName(const TaxReturn &r, bool xml);

// Writes `content` to `path` whole or not at all, owner-only: an existing file is replaced only
// once the new one is complete. A failure is a UserError naming the file.
void writeTaxFile(const QString &path, const QByteArray &content);

// "Generar fichero": the return's file, XML or fixed-width, written to `path` and said where
// with its machines and amount. A return without machines writes nothing and says "No existen
// datos para Listado", as its screen and print do (false). A refusal is a UserError.
bool writeModel045File(Session &s, const TaxReturn &r, const QString &path, bool xml);

} // namespace invoicing
} // namespace ravelmon
