#pragma once

namespace vlt::extract {

// Format codes written by the format probe and carried in work items.
namespace code {
inline constexpr int kUnknown = 0;  // content not recognised

inline constexpr int kLzh = 12800;
inline constexpr int kRar = 13000;
inline constexpr int kZip = 13100;
inline constexpr int kTar = 17901;
inline constexpr int kGzip = 18000;
inline constexpr int kBzip2 = 19320;
inline constexpr int kCab = 31700;
inline constexpr int kSevenZip = 150101;

inline constexpr int kBmp = 22900;
inline constexpr int kGif = 23100;
inline constexpr int kJpeg = 23202;
inline constexpr int kTiff = 24600;  // also any image known by its extension only
inline constexpr int kPng = 26601;

inline constexpr int kPdf = 35200;
inline constexpr int kText = 50000;         // plain text in any of the supported encodings
inline constexpr int kOleDocument = 60000;  // OLE compound file; also any document known by extension only
inline constexpr int kDoc = 60100;          // reserved: OLE refined to Word
inline constexpr int kXls = 60200;          // reserved: OLE refined to Excel
inline constexpr int kPpt = 60300;          // reserved: OLE refined to PowerPoint
inline constexpr int kHwp = 60313;          // reserved: OLE refined to HWP 5
inline constexpr int kDocx = 300100;        // reserved: ZIP refined to OOXML word processing
inline constexpr int kXlsx = 300300;        // reserved: ZIP refined to OOXML spreadsheet
inline constexpr int kPptx = 300500;        // reserved: ZIP refined to OOXML presentation
}  // namespace code

}  // namespace vlt::extract
