#pragma once

// Drawing rendered pages on a painter (preview, printer, PDF) and measuring text.

#include <QFont>
#include <QString>
#include <QStringList>

#include "report.h"

class QPainter;

namespace ravelmon::report {

QFont toQFont(const Font &f);
// Splits a text into lines no wider than `widthMm` (at words when it can; "\n" breaks).
QStringList wrapText(const QString &text, const Font &f, double widthMm);

// Draws one page with its top-left corner at the painter's origin, `pxPerMm` device pixels per mm.
void paintPage(QPainter &painter, const Page &page, double pxPerMm);

// Writes the whole run as a PDF file.
bool writePdf(const Document &doc, const QString &fileName);

} // namespace ravelmon::report
