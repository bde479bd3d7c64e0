#pragma once

#include <QString>

#include "vlt/client/report/ReportFigures.h"

namespace vlt::ui {

// The report's path: the report folder + "/VLT-Report-" + scan title + ".pdf".
[[nodiscard]] QString scanReportPath(const QString& reportFolder, const QString& scanTitle);

// Writes the report of the latest scan as a PDF into the report folder of `figures`, replacing
// one of the same name: a first page with the scan title and the table of figures, a second with
// bar charts of them. Returns its path; empty when it cannot be written.
[[nodiscard]] QString DoCreateReport(const client::ReportFigures& figures);

// Opens the report with the desktop's viewer for PDF files. False when none takes it.
bool openScanReport(const QString& path);

}  // namespace vlt::ui
