/*
 * Starts the filter helper as a child process on fixture files and on byte strings built here,
 * then judges it by its exit code, its output file and what it leaves beside it. The fixture class
 * gives a test its own temporary folder and points the helper's registry variables at files inside
 * it. Image checks mostly go through imagePasses, which runs GPC and then SOF on one output name,
 * while text and PDF inputs take a single STF run. Expected numbers come from numbers.txt, and
 * text that went through OCR is compared by digits alone.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/extract/FilterCommand.h>
#include <vlt/platform/FileRegistryStore.h>

namespace {

using namespace Qt::StringLiterals;

using namespace vlt::extract;

// The macro expands to a plain string literal. Joining it between the u"" prefix and the _s suffix
// turns the whole into one UTF-16 QString literal.
const QString kFixtures = u"" VLT_MEDIA_FIXTURES ""_s;

// The made-up numbers drawn into the fixtures, by name (see data/numbers.txt).
std::map<QString, QString> fixtureNumbers()
{
    // A file that cannot be opened leaves the map empty. The tests look names up with at(), so a
    // missing number throws instead of comparing against an empty string.
    std::map<QString, QString> numbers;
    QFile file(kFixtures + QStringLiteral("/numbers.txt"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // Only lines of exactly two fields separated by one space count. The empty piece after
            // a final newline has one field and is dropped here.
            if (fields.size() == 2) {
                numbers[QString::fromLatin1(fields[0])] = QString::fromLatin1(fields[1]);
            }
        }
    }
    return numbers;
}

// Keeps the digits and drops the rest, so a space or dash that OCR adds or loses does not matter:
// "12-3 4" becomes "1234". Digits from separate lines are also joined, so callers search the
// result with contains().
QString digitsOf(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    return digits;
}

// Runs the helper in a temporary folder whose registry store the test can read.
class MediaFilterHelper : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString registryFile() const { return path(QStringLiteral("registry-hkcu.json")); }

    // Waits up to 180000 ms and returns the helper's exit code, or -1 when it did not start, ran
    // out of time or crashed. A non-null `errors` does two things: it turns on the OpenMP settings
    // printout and receives the standard error output. On -1 it is left untouched.
    int run(const char* task, const QString& input, const QString& output, QByteArray* errors = nullptr) const
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (errors != nullptr) {
            // OpenMP prints the settings it started with.
            environment.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("true"));
        }
        // Inserted before the registry variables, so a test's own entries can replace inherited
        // ones but cannot lead the helper away from the registry files in the temporary folder.
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        environment.insert(QStringLiteral("VLT_REGISTRY_HKCU"), registryFile());
        environment.insert(QStringLiteral("VLT_REGISTRY_HKLM"), path(QStringLiteral("registry-hklm.json")));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(VLT_FILTER_LINK_BINARY),
                     {QStringLiteral("korvanta"), QString::fromLatin1(task), input, output, QStringLiteral("0")});
        if (!helper.waitForFinished(180000) || helper.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        if (errors != nullptr) {
            *errors = helper.readAllStandardError();
        }
        return helper.exitCode();
    }

    // Both image passes on `input`; returns pass 2's exit code and leaves the text in `text`.
    int imagePasses(const QString& input, QString* text, int* pass1 = nullptr) const
    {
        const QString output = path(QStringLiteral("image.txt"));
        // The caller clears the output before every pass; so does this test.
        QFile::remove(output);
        // A failing pass 1 does not stop pass 2. Callers that care pass `pass1` and check both
        // codes.
        const int first = run("GPC", input, output);
        if (pass1 != nullptr) {
            *pass1 = first;
        }
        // With the output gone again, whatever readText finds below was written during pass 2 and
        // is not left over from pass 1.
        QFile::remove(output);
        const int second = run("SOF", input, output);
        *text = readText(output);
        return second;
    }

    // A missing file and an empty one both give an empty string. Tests that need to tell them
    // apart ask QFile::exists.
    static QString readText(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? vlt::ansi::toUnicode(in.readAll()) : QString();
    }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        // EXPECT is used because the ASSERT macros need a function that returns void. The bytes
        // are flushed when `out` is destroyed on return, so the helper can read the whole file
        // afterwards.
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }

    // Removed with all its files when the fixture object goes, which gtest does after each test,
    // so fixed names such as image.txt do not clash between tests.
    QTemporaryDir m_dir;
    const std::map<QString, QString> m_numbers = fixtureNumbers();
    QMap<QString, QString> m_environment;  // added to the helper's environment
};

TEST_F(MediaFilterHelper, EachImageFormatIsReadByOcr)
{
    const QString number = digitsOf(m_numbers.at(QStringLiteral("image")));
    for (const char* name : {"number.png", "number.gif", "number.jpg", "number.bmp", "number-rle8.bmp"}) {
        SCOPED_TRACE(name);
        QString text;
        int pass1 = -1;
        EXPECT_EQ(imagePasses(kFixtures + u'/' + QString::fromLatin1(name), &text, &pass1), kExitDone);
        EXPECT_EQ(pass1, kExitDone);
        EXPECT_TRUE(digitsOf(text).contains(number)) << text.toStdString();
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("image.txt.pass1")))) << "pass 2 takes pass 1's text";
    }
}

TEST_F(MediaFilterHelper, EachTaskLoadsOnlyTheLibrariesItsFormatNeeds)
{
    // The dynamic loader names every file it opens.
    m_environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const QString text = write(QStringLiteral("plain.txt"), vlt::ansi::fromUnicode(QStringLiteral("이름,번호\n")));

    struct Case
    {
        const char* name;
        const char* task;
        QString input;
        // Both lists hold the beginnings of file names, without directory or version suffix.
        std::vector<const char*> loaded;
        std::vector<const char*> notLoaded;
    };

    // The plain text case requires no library and forbids even Qt, so the helper has to finish
    // that task without opening the filter library at all.
    const Case cases[] = {
        {"plain text",
         "STF",
         text,
         {},
         {"libvlt_filter.so", "libQt6Core", "libarchive", "libgsf", "libvlt_pdf.so", "libvlt_ocr.so", "libgomp"}},
        {"PDF with text",
         "STF",
         kFixtures + QStringLiteral("/text.pdf"),
         {"libvlt_filter.so", "libvlt_pdf.so"},
         {"libvlt_ocr.so"}},
        {"image",
         "GPC",
         kFixtures + QStringLiteral("/number.png"),
         {"libvlt_filter.so", "libvlt_ocr.so"},
         {"libvlt_pdf.so"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray errors;
        ASSERT_EQ(run(c.task, c.input, path(QStringLiteral("loaded.txt")), &errors), kExitDone);
        // Lines like "file=libQt6Core.so.6 [0];  needed by ..." or "file=/path/libvlt_pdf.so [0]; ...".
        QList<QByteArray> files;
        for (const QByteArray& line : errors.split('\n')) {
            const qsizetype at = line.indexOf("file=");
            if (at >= 0) {
                // Skips the five characters of "file=", cuts at the first space and keeps what
                // follows the last slash: "/path/libvlt_pdf.so" becomes "libvlt_pdf.so". Without a
                // slash lastIndexOf gives -1, so mid(0) keeps the whole name.
                const QByteArray path = line.mid(at + 5).split(' ').constFirst();
                files.append(path.mid(path.lastIndexOf('/') + 1));
            }
        }
        // Matching by prefix lets "libQt6Core" find "libQt6Core.so.6".
        const auto opened = [&files](const char* file) {
            return std::any_of(
                files.cbegin(), files.cend(), [file](const QByteArray& name) { return name.startsWith(file); });
        };
        for (const char* file : c.loaded) {
            EXPECT_TRUE(opened(file)) << file;
        }
        for (const char* file : c.notLoaded) {
            EXPECT_FALSE(opened(file)) << file;
        }
    }
}

TEST_F(MediaFilterHelper, OcrRunsWithOneOpenMpThread)
{
    // The helper sets the limit before it loads the readers, which bring the OpenMP runtime in;
    // a runtime already loaded would not look at it again.
    QByteArray errors;
    ASSERT_EQ(run("GPC", kFixtures + QStringLiteral("/number.png"), path(QStringLiteral("omp.txt")), &errors),
              kExitDone);
    // The last settings shown are the ones the OCR ran with.
    const qsizetype last = errors.lastIndexOf("OMP_THREAD_LIMIT = ");
    // lastIndexOf gives -1 when no settings were printed, so the position has to be checked before
    // it is used.
    ASSERT_GE(last, 0) << errors.toStdString();
    // The closing quote is part of the comparison, so a limit of '16' does not pass for '1'.
    EXPECT_TRUE(errors.mid(last).startsWith("OMP_THREAD_LIMIT = '1'")) << errors.toStdString();
}

TEST_F(MediaFilterHelper, EveryTiffPageIsReadAndCounted)
{
    QString text;
    ASSERT_EQ(imagePasses(kFixtures + QStringLiteral("/two-pages.tif"), &text), kExitDone);
    const QString digits = digitsOf(text);
    EXPECT_TRUE(digits.contains(digitsOf(m_numbers.at(QStringLiteral("image"))))) << text.toStdString();
    EXPECT_TRUE(digits.contains(digitsOf(m_numbers.at(QStringLiteral("second-page"))))) << text.toStdString();

    // Opens the same two files that run() named to the helper, after both passes have ended. The
    // expected count is 2 for two pages, so pass 2 must not count them again.
    const vlt::platform::FileRegistryStore store(registryFile(), path(QStringLiteral("registry-hklm.json")));
    EXPECT_EQ(store.readValue(vlt::platform::RootKey::CurrentUser,
                              QStringLiteral("Software\\Korvanta\\Common\\mtiff"),
                              QStringLiteral("count")),
              QStringLiteral("2"));
}

TEST_F(MediaFilterHelper, PassTwoReadsTheImageWhenPassOneNeverRan)
{
    const QString output = path(QStringLiteral("alone.txt"));
    // Text a pass 1 left for an older file under the same output name must not be taken.
    const QString stale = write(QStringLiteral("alone.txt.pass1"), "stale 1111\n");
    // Qt sets a file time only on an open file. ReadWrite is used because WriteOnly alone would
    // truncate the stale text.
    QFile staleFile(stale);
    ASSERT_TRUE(staleFile.open(QIODevice::ReadWrite));
    // Thirty years back makes the side file older than the image, which is what marks its text as
    // belonging to something else.
    ASSERT_TRUE(staleFile.setFileTime(QDateTime::currentDateTime().addYears(-30), QFileDevice::FileModificationTime));
    staleFile.close();

    ASSERT_EQ(run("SOF", kFixtures + QStringLiteral("/number.png"), output), kExitDone);
    const QString text = readText(output);
    EXPECT_TRUE(digitsOf(text).contains(digitsOf(m_numbers.at(QStringLiteral("image"))))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("stale")));
    // The stale text has to be deleted too, not merely passed over.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(registryFile())) << "only pass 1 of a TIFF touches the counter";
}

TEST_F(MediaFilterHelper, PdfTextKeepsKoreanAndScannedPagesGoToOcr)
{
    const QString output = path(QStringLiteral("text.txt"));
    ASSERT_EQ(run("STF", kFixtures + QStringLiteral("/text.pdf"), output), kExitDone);
    const QString text = readText(output);
    EXPECT_TRUE(text.contains(QStringLiteral("한글 문장이 그대로 나와야 합니다."))) << text.toStdString();
    // This number is compared with its separators, since the characters are stored in the PDF. The
    // scanned one below comes from OCR and is compared by digits.
    EXPECT_TRUE(text.contains(m_numbers.at(QStringLiteral("pdf")))) << text.toStdString();

    const QString scanned = path(QStringLiteral("scanned.txt"));
    ASSERT_EQ(run("STF", kFixtures + QStringLiteral("/scanned.pdf"), scanned), kExitDone);
    EXPECT_TRUE(digitsOf(readText(scanned)).contains(digitsOf(m_numbers.at(QStringLiteral("scanned-pdf")))))
        << readText(scanned).toStdString();
}

TEST_F(MediaFilterHelper, LockedAndDamagedPdfsLeaveNoOutput)
{
    // The catalog points at object 9, which does not exist, and no cross-reference table or
    // trailer follows, only 200 bytes of filler.
    const QByteArray text = QByteArrayLiteral("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R >> endobj\n");
    const std::vector<std::pair<QString, int>> cases{
        {kFixtures + QStringLiteral("/locked.pdf"), kExitLocked},
        {write(QStringLiteral("damaged.pdf"), text + QByteArray(200, '\x9c')), kExitMalformed},
    };
    for (const auto& [input, code] : cases) {
        SCOPED_TRACE(input.toStdString());
        const QString output = path(QStringLiteral("pdf.txt"));
        EXPECT_EQ(run("STF", input, output), code);
        EXPECT_FALSE(QFile::exists(output));
        // Text is not allowed to remain under the .part name either, so a refused PDF leaves
        // nothing that could be taken for a result.
        EXPECT_FALSE(QFile::exists(output + QStringLiteral(".part")));
    }
}

QByteArray le16(int v)
{
    // QByteArray{1, c} means one copy of the character c, so zero bytes are kept as well. The
    // value 0x1234 becomes 34 12.
    return QByteArray{1, static_cast<char>(v & 0xff)} + QByteArray{1, static_cast<char>((v >> 8) & 0xff)};
}

QByteArray le32(std::uint32_t v)
{
    // The low half goes first: 60000 is 0xEA60 and becomes 60 EA 00 00.
    return le16(static_cast<int>(v & 0xffff)) + le16(static_cast<int>(v >> 16));
}

QByteArray be16(int v)
{
    return QByteArray{1, static_cast<char>((v >> 8) & 0xff)} + QByteArray{1, static_cast<char>(v & 0xff)};
}

QByteArray be32(std::uint32_t v)
{
    // The high half goes first: 60000 becomes 00 00 EA 60.
    return be16(static_cast<int>(v >> 16)) + be16(static_cast<int>(v & 0xffff));
}

// Headers that announce billions of pixels over a few bytes of data.
std::vector<std::pair<QString, QByteArray>> pixelBombs()
{
    const QByteArray junk(64, '\x11');
    // The IHDR length of 13 covers two 4-byte sizes and the five bytes 08 00 00 00 00, which mean
    // 8-bit grey without interlacing. 60000 x 60000 is 3.6 billion pixels.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + be32(13) + "IHDR" + be32(60000) + be32(60000)
                     + QByteArray::fromHex("0800000000") + be32(0) + junk;
    // The screen and the image descriptor (2c) both announce 65535 x 65535, so reading either size
    // is enough to refuse the file. One data byte and the trailer 3b follow.
    QByteArray gif = QByteArray("GIF89a") + le16(65535) + le16(65535) + QByteArray(3, '\0')
                     + QByteArray::fromHex("2c00000000ffffffff00020100003b");
    // The two headers take 14 + 40 = 54 bytes, so the data offset 62 falls inside the junk.
    // Compression 1 is RLE8, where a small file can stand for a large picture, so the file size
    // alone proves nothing.
    QByteArray bmp = QByteArray("BM") + le32(62) + le32(0) + le32(62) + le32(40) + le32(60000) + le32(60000) + le16(1)
                     + le16(8) + le32(1) + QByteArray(20, '\0') + junk;
    // The frame header (ffc0) is 11 bytes long and carries the height and width. A scan header
    // (ffda) follows, so the junk stands where coded pixels would begin.
    QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000")
                      + QByteArray::fromHex("ffc0000b08") + be16(60000) + be16(60000) + QByteArray::fromHex("01011100")
                      + QByteArray::fromHex("ffda000801010000003f00") + junk;
    // One IFD: width, length, 8 bits, no compression, black is zero, strip at 8, one sample.
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(7);
    // Makes a 12-byte entry with a count of 1. A 16-bit value (type 3) sits in the first two bytes
    // of the value field, which is where le32 puts a small number.
    const auto entry = [](int tag, int type, std::uint32_t value) -> QByteArray {
        return le16(tag) + le16(type) + le32(1) + le32(value);
    };
    // There are seven entries, matching the count written above, in the ascending tag order that
    // TIFF asks for. Adding one means changing that count too.
    tiff += entry(256, 4, 60000) + entry(257, 4, 60000) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 1)
            + entry(273, 4, 8) + entry(279, 4, 64);
    // The zero is the offset of the next IFD and ends the page chain.
    tiff += le32(0) + junk;
    return {{QStringLiteral("bomb.png"), png},
            {QStringLiteral("bomb.gif"), gif},
            {QStringLiteral("bomb.bmp"), bmp},
            {QStringLiteral("bomb.jpg"), jpeg},
            {QStringLiteral("bomb.tif"), tiff}};
}

TEST_F(MediaFilterHelper, PixelBombsAreRefusedBeforeDecoding)
{
    for (const auto& [name, bytes] : pixelBombs()) {
        SCOPED_TRACE(name.toStdString());
        QString text;
        int pass1 = -1;
        // Decoding would need far more than the helper's memory limit: only the header check
        // gives "limit reached" instead of "out of memory" or "malformed".
        EXPECT_EQ(imagePasses(write(name, bytes), &text, &pass1), kExitLimitReached);
        EXPECT_EQ(pass1, kExitLimitReached);
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST_F(MediaFilterHelper, GarbageBehindAnImageSignatureIsMalformed)
{
    const QByteArray junk(300, '\x5a');
    // The first four cases turn to garbage right after the signature. The BMP has a well-formed
    // header, but 100 x 100 pixels at 24 bits need 30000 bytes and only 300 follow. The explicit
    // length 4 keeps the zero byte of the TIFF signature.
    const std::vector<std::pair<QString, QByteArray>> cases{
        {QStringLiteral("junk.png"), QByteArray::fromHex("89504e470d0a1a0a") + junk},
        {QStringLiteral("junk.gif"), QByteArray("GIF89a") + junk},
        {QStringLiteral("junk.jpg"), QByteArray::fromHex("ffd8ffe0") + junk},
        {QStringLiteral("junk.tif"), QByteArray("II*\0", 4) + junk},
        {QStringLiteral("junk.bmp"),
         QByteArray("BM") + le32(400) + le32(0) + le32(54) + le32(40) + le32(100) + le32(100) + le16(1) + le16(24)
             + le32(0) + QByteArray(20, '\0') + junk},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString output = path(QStringLiteral("junk.txt"));
        EXPECT_EQ(run("GPC", write(name, bytes), output), kExitMalformed);
        // Uses the file that write() made for the GPC run above, so the two runs have to stay in
        // this order.
        EXPECT_EQ(run("SOF", path(name), output), kExitMalformed);
        EXPECT_FALSE(QFile::exists(output));
    }
}

}  // namespace
