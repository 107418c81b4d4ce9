#pragma once

// File exports of a rendered run. Each writer takes the pages as rendered, so every format
// shows what the preview shows. Each writes its file whole or not at all, owner-only
// (platform/private_file.h); false on any failure, with the reason in `error` when given.

#include <QString>

#include "report.h"

namespace ravelmon::report {

// A spreadsheet: each distinct text position across the pages is a column, each line of a
// page a row, every cell plain text. `rich` keeps bold text bold.
bool writeXlsx(const Document &doc, const QString &fileName, bool rich = true, QString *error = nullptr);
// A word-processor file: one paragraph per printed line, items placed by tab stops.
bool writeRtf(const Document &doc, const QString &fileName, QString *error = nullptr);
// A web page: every page a sheet with the items at their printed places.
bool writeHtml(const Document &doc, const QString &fileName, QString *error = nullptr);

// The preview's export buttons, by their number: 0 PDF, 1 Excel, 2 RTF (Word), 3 HTML,
// 4 Excel without rich text.
enum class ExportFormat { Pdf = 0, Excel = 1, Rtf = 2, Html = 3, ExcelPlain = 4 };
QString exportExtension(ExportFormat f);      // ".pdf", ".xlsx", ".rtf", ".htm"
// "Todos (*);;PDF (*.pdf)" ...: "Todos" first, as "*" so the save dialog keeps the proposed
// name's extension when it is the filter chosen.
QString exportFilter(ExportFormat f);
// The title made fit for a file name: path separators and characters a file name cannot
// hold become "_".
QString sanitizeFileName(const QString &title);
// The name the save dialog proposes: export folder + title + extension.
QString proposedExportName(const QString &folder, const QString &title, ExportFormat f);
// The chosen file name with the format's extension added when it has not got it, so the file
// opens with a double click ("Factura_00001" -> "Factura_00001.pdf").
QString withExportExtension(const QString &fileName, ExportFormat f);
// Writes the run in a format; false on any failure.
bool exportDocument(const Document &doc, ExportFormat f, const QString &fileName, QString *error = nullptr);

} // namespace ravelmon::report
