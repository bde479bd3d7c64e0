/*
 * Sends a text buffer and then a PDF with text through extractDocumentText in one process, asking
 * moduleLoaded after each which reader modules are mapped. The text has to go first: a module
 * brought in for the PDF may stay mapped, and the checks after the text would then no longer show
 * what text alone needs.
 */
#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <vlt/extract/DocumentText.h>

#include "media/ModuleLoader.h"

namespace {

using vlt::extract::DocumentOutcome;
using vlt::extract::media::moduleLoaded;

// One test in one process: each step depends on what the steps before it mapped.
TEST(MediaFilterModules, TextMapsNoModuleAndPdfMapsOnlyItsOwn)
{
    QByteArray text("name,number\nsample,123\n");
    QBuffer textIn(&text);
    ASSERT_TRUE(textIn.open(QIODevice::ReadOnly));
    QBuffer textOut;
    ASSERT_TRUE(textOut.open(QIODevice::WriteOnly));
    ASSERT_EQ(vlt::extract::extractDocumentText(textIn, textOut), DocumentOutcome::Written);
    EXPECT_FALSE(moduleLoaded(VLT_PDF_MODULE_FILE));
    EXPECT_FALSE(moduleLoaded(VLT_OCR_MODULE_FILE));

    QFile pdf(QStringLiteral(VLT_MEDIA_FIXTURES "/text.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    QBuffer pdfOut;
    ASSERT_TRUE(pdfOut.open(QIODevice::WriteOnly));
    ASSERT_EQ(vlt::extract::extractDocumentText(pdf, pdfOut), DocumentOutcome::Written);
    EXPECT_TRUE(moduleLoaded(VLT_PDF_MODULE_FILE));
    EXPECT_FALSE(moduleLoaded(VLT_OCR_MODULE_FILE)) << "a PDF with text needs no OCR";
}

}  // namespace
