#pragma once

#include <QByteArrayView>
#include <QString>

#include "OleText.h"

// Excel workbooks: the BIFF8 records of the Workbook stream (Excel 97-2003) and the BIFF5 records
// of the Book stream (Excel 5.0 and 95, 8-bit text in the CODEPAGE record's code page).
namespace vlt::extract::ole::biff8 {

// Writes the cells of every sheet row by row, the cells of a row separated by tabs: shared
// strings, inline labels, numbers and the cached results of formulas; the text of cell comments
// and text boxes (TXO, or NOTE in BIFF5) on lines of its own where it comes in the stream. Locked
// when the workbook is encrypted (FILEPASS); Unsupported for workbooks older than BIFF5; Malformed when the
// stream does not start with a BOF record or a record runs past its end.
[[nodiscard]] StreamOutcome writeWorkbookText(QByteArrayView workbook, TextBuffer& text);

// A cell number as text: integers as all their digits, other values in the shortest form that
// reads back to the same double.
[[nodiscard]] QString formatNumber(double value);

}  // namespace vlt::extract::ole::biff8
