#pragma once

// Drawing rendered pages on a painter (preview, printer, PDF) and measuring text.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "report.h"

class QPainter;

namespace ravelmon::report {

// The one face every report text is measured and drawn in: the program's own copy of
// Liberation Sans (Arial's widths), built in and registered with the application on first use
// under a family name of its own, so that wraps and page breaks never depend on the fonts of
// the machine. Needs a QGuiApplication. False (with a warning) when the face could not be
// registered or Qt would draw the engine's texts in another one.
bool ensureFonts();
// The family name the face is registered under.
QString fontFamily();

// The face at the font's size and style, with nothing of the machine's fonts mixed in.
QFont toQFont(const Font &f);
// Splits a text into lines no wider than `widthMm` (at words when it can; "\n" breaks).
QStringList wrapText(const QString &text, const Font &f, double widthMm);

// Draws one page with its top-left corner at the painter's origin, `pxPerMm` device pixels per mm.
void paintPage(QPainter &painter, const Page &page, double pxPerMm);

// Draws a chart inside `rectMm` (millimetres from the painter's origin): frame, title, legend,
// value axis with its grid, the bars and, under each group, its category (every few when
// they would overlap).
void paintChart(QPainter &painter, const Chart &chart, const QRectF &rectMm, double pxPerMm);
// The chart as a picture of `mm` at `dpi`, on white (exports that cannot draw).
QImage chartImage(const Chart &chart, QSizeF mm, double dpi = 150);

// Writes the whole run as a PDF file, whole or not at all, owner-only (platform/private_file.h).
bool writePdf(const Document &doc, const QString &fileName, QString *error = nullptr);

} // namespace ravelmon::report
