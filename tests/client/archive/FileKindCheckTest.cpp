/*
 * Checks how a file is sorted before its text is extracted: the size limits, the choice of kind
 * from content or name, and the first image pass. The fixture writes small files into a temporary
 * folder and hands them to a FileKindCheck, or straight to runImageFilter, over a shared filter
 * link. That same folder is given to the check as its last argument, which is why a test can look
 * there for leftover result files.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/client/scan/FileKindCheck.h>
#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/client/scan/ImageFilter.h>
#include <vlt/core/TraceLog.h>
#include <vlt/platform/QtProcessLauncher.h>

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;
using extract::FileKind;

// Both limits are inclusive: a size equal to the limit passes and one more byte is refused. A fast
// scan stops at 10240000 and a normal one at 51200000.
TEST(SizeRefusal, FastAndNormalLimitsAtTheirEdges)
{
    const struct
    {
        qint64 size;
        bool fast;
        bool refused;
    } cases[] = {
        {10240000, true, false},
        {10240001, true, true},
        {51200000, false, false},
        {51200001, false, true},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(sizeRefusal(c.size, c.fast).has_value(), c.refused) << c.size << (c.fast ? " fast" : " normal");
    }
}

class FileKindCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_trace.setContext(
            {Edition::ServerLinked, m_dir.filePath(u"prog/"_s), m_dir.filePath(u"common"_s), u"veltrana"_s});
    }

    // Returns the full path; the file is already closed when the caller gets it. EXPECT is used
    // because googletest's ASSERT macros need a function returning void.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QString file = m_dir.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return file;
    }

    QTemporaryDir m_dir;
    TraceLog m_trace{m_dir.filePath(u"fallback"_s)};
    platform::QtProcessLauncher m_launcher;
    FilterLink m_filter{m_launcher, QFileInfo(QStringLiteral(VLT_FILTER_LINK_BINARY)).absolutePath()};
    // Declared last because it is built from the filter, the trace and the folder above.
    FileKindCheck m_check{m_filter, nullptr, m_trace, 2, m_dir.path()};
};

// Content decides; a name from the lists only stands in when the content says nothing.
TEST_F(FileKindCheckTest, ClassifiesByContentThenByName)
{
    // The signature and 18 zero bytes form the 22-byte end record, which alone is a valid empty
    // zip.
    const QByteArray zip("PK\x05\x06" + QByteArray(18, '\0'));

    const struct
    {
        QString name;
        QByteArray bytes;
        bool fast;
        bool processed;
        FileKind kind;
        // Compared only when processed is true, so the 0 in the other rows is not checked.
        int code;
    } cases[] = {
        {u"report.hwp"_s, "no known signature \x01\x02", false, true, FileKind::Document, 60000},
        {u"data.xyz"_s, "no known signature \x01\x02", false, false, FileKind::Other, 0},
        {u"inner.bin"_s, zip, false, true, FileKind::Archive, 13100},
        {u"empty.txt"_s, {}, false, false, FileKind::Other, 0},
        // A fast scan goes by name only and never recognises an archive.
        {u"inner.zip"_s, zip, true, false, FileKind::Other, 0},
        {u"scan.png"_s, "not really", true, true, FileKind::Image, 24600},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        engine::LaunchRequest request;
        // A checkAttr of 0 requests the fast scan by name, 1 the check of the content.
        request.checkAttr = c.fast ? 0 : 1;
        const FileKindVerdict v = m_check.check(write(c.name, c.bytes), request);
        EXPECT_EQ(v.processed, c.processed);
        EXPECT_EQ(v.kind, c.kind);
        if (c.processed) {
            EXPECT_EQ(v.formatCode, c.code);
        }
        // Leaving a file unprocessed because of its kind does not count as a shortfall, so this
        // holds for every row.
        EXPECT_TRUE(v.shortfall.isEmpty());
    }
    // The probe's result files are gone.
    EXPECT_EQ(QDir(m_dir.path()).entryList({u"*.gff"_s}, QDir::Files), QStringList());
}

TEST_F(FileKindCheckTest, ImagePassOneResetsThePageCounterEvenWithoutText)
{
    int resets = 0;
    // Starts with the PNG signature but has no valid image data after it, so the filter has
    // nothing to read.
    const QString image = write(u"scan.png"_s, "\x89PNG\r\n\x1A\n broken");
    // The callback counts its calls and returns true, so the pass goes on after the reset and
    // fails on the image itself.
    const FilterStep step = runImageFilter(
        m_filter, nullptr, m_trace, 1, [&] { return ++resets > 0; }, image, image + u".txt"_s);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(step.written);
    EXPECT_FALSE(step.shortfall.isEmpty());
}

}  // namespace
}  // namespace vlt::client
