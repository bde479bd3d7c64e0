/*
 * Runs the result book against real files, a real store and a result list in a temporary folder,
 * and checks what keeping, restoring and deleting do to all of them. Each test records a scan,
 * which fills the store and writes the list from it, then builds the view and acts on its rows by
 * index. Afterwards row, list, store, disk and pending log are compared, since one action has to
 * change them together. The later tests cover sorting, menus, buttons, the detail panel and the
 * wide view, which works on top of the same book.
 */
#include "vlt/client/results/ResultBook.h"

#include <functional>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/client/foundation/InterfaceTemplates.h"
#include "vlt/client/foundation/OnlineGate.h"
#include "vlt/client/foundation/PendingLog.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/client/results/ResultListDocument.h"
#include "vlt/client/results/WideViewBook.h"
#include "vlt/client/startup/AppSettings.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/TraceLog.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/FileCipher.h"
#include "vlt/link/LinkState.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// The link and the index files sealed by the tests must use the same key text, or the views could
// not decrypt the hits.
constexpr QByteArrayView kDataKey = "lumidrop7358cask.ferrowindolem";
// Each word value is a slot to fill. A slot without data keeps that word in the finished request,
// which is why some tests expect it in FILEID.
const QString kUpdateTemplate = u"[SendSearchLogUpdate]\r\n<UPDATE><COMPANYID>value</COMPANYID><USERID>value</USERID>"
                                u"<SEARCHID>value</SEARCHID><SEARCHSEQNO>value</SEARCHSEQNO><RESULT>value</RESULT>"
                                u"<FILEID>value</FILEID></UPDATE>\r\n[SendSearchLogUpdate]\r\n"_s;

// A failing ASSERT leaves only this helper, so the calling test runs on, though it is marked as
// failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A missing file and an empty one both give empty bytes, so tests that need the difference check
// for existence as well.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One detected file as the scan recorded it.
struct Detected
{
    QString path;
    // The states are 0 untreated, 1 kept, 2 restored and 3 deleted. One test also records 5, for a
    // row that must not appear in the view.
    QString state = u"0"_s;
    // A bare file name, looked up in the encrypt folder.
    QString encryptFile{};
    QString searchPath{};  // empty: the file's own path
    QString resultFile{};
    // Stores an empty search path. Leaving searchPath empty cannot do that, because it falls back
    // to the file's own path.
    bool noSearchPath = false;
};

// Sets up a temporary tree in which home holds the scanned files and work holds the kept copies,
// logs and settings. A test writes its files, calls record, and then goes through book. Options
// that the book copies when it is built, such as the module path or the deletion-pending mode,
// have to be set before the first call of book.
class ResultBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets all other paths be formed by plain concatenation.
        m_root = m_dir.path() + u'/';
        m_settings.AppTitle = u"Veltrana"_s;
        m_settings.EditionCode = Edition::ServerLinked;
        m_settings.paths.workRoot = m_root + u"work/"_s;
        m_settings.paths.encryptFolder = m_root + u"work/EnSave/"_s;
        m_settings.paths.resultListFile = m_root + u"work/log/LIST202612.list"_s;
        m_settings.paths.mainSettingsFile = m_root + u"work/main.ini"_s;
        for (const QString& folder :
             QStringList{m_settings.paths.encryptFolder, m_root + u"work/log/"_s, m_root + u"home/"_s}) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        m_link.setDataKey(kDataKey);
        // The pending log takes requests only while the gate is open; one test closes it to show
        // that nothing is written then.
        m_gate.setOnline(true);
    }

    QString home(const QString& name) const { return m_root + u"home/"_s + name; }

    QString kept(const QString& name) const { return m_settings.paths.encryptFolder + name; }

    // Records the files as one scan in the store, writes the result list from it and loads it.
    void record(const QList<Detected>& files, qint64 total = 12)
    {
        // Each scan gets a store of its own, so that the cases of a table never see each other.
        ASSERT_TRUE(m_link.openStore(m_root + u"store/index"_s + QString::number(++m_stores) + u".db"_s));
        // The id and the start time come back later: S77 in the report requests, and the time as
        // the row date 2026-12-16.
        const link::SearchRun run{u"S77"_s, u"20261216093000"_s, u"1-1011;4-4011;5-5011;"_s, 0, 0};
        qint64 seq = 0;
        for (const Detected& file : files) {
            link::ResultRow row;
            row.fileName = file.path;
            row.fileState = file.state;
            row.searchCount = 3;
            // Numbering starts at 1, so the row with index 0 reports SEARCHSEQNO 1.
            row.searchSeq = ++seq;
            row.companyId = u"C01"_s;
            row.userId = u"U01"_s;
            row.searchPath = file.noSearchPath ? QString() : (file.searchPath.isEmpty() ? file.path : file.searchPath);
            row.resultFile = file.resultFile;
            row.encryptFile = file.encryptFile;
            row.result = u"0"_s;
            ASSERT_TRUE(m_link.recordResult(run, row));
        }
        // The list is derived from the store, so both start out with the same rows and any later
        // difference comes from the book.
        ASSERT_TRUE(m_link.writeLastResultList(m_settings.paths.resultListFile));
        if (total != static_cast<qint64>(files.size())) {
            // The run counts every examined file; a larger scan is written into the list directly.
            QString text = QString::fromUtf8(readFile(m_settings.paths.resultListFile));
            // Only the total attribute is replaced; the rows stay as the store wrote them. The
            // total matters because the full view treats a scan of 300 files differently from one
            // of 299.
            text.replace(QRegularExpression(u"total=\"\\d+\""_s), u"total=\"%1\""_s.arg(total));
            writeFile(m_settings.paths.resultListFile, text.toUtf8());
        }
        ASSERT_TRUE(m_list.load(m_settings.paths.resultListFile));
    }

    // Builds the book on first use and returns the same one until m_book is reset. The protection
    // gets copies of the settings at that moment, whereas the book's menus and buttons follow
    // later changes of m_settings, as the table tests for them require.
    ResultBook& book()
    {
        if (!m_book) {
            ProtectionConfig config;
            config.enDeKind = m_settings.EnDeKind;
            config.encryptFilePathCheck = m_settings.EncryptFilePathCheck;
            config.encryptFolder = m_settings.paths.encryptFolder;
            config.privateFolder = m_root + u"work/private/"_s;
            config.caption = m_settings.AppTitle;
            config.hostInfoModule = m_hostInfoModule;
            // Replacing the protection is possible here because this branch runs only while there
            // is no book that works through the old one.
            m_protection = std::make_unique<FileProtection>(config, m_link, m_prompt, m_trace);
            ResultServices services{
                m_settings, m_list, m_link, *m_protection, m_templates, m_pendingLog, m_gate, m_prompt, m_trace};
            // The first two fields, joined by a dash, form the index key, such as 4-4011. The
            // fourth field is the name shown for a hit in the detail panel and the wide view.
            services.selectedPatterns =
                u"1;1011;expr;주민등록번호;1;1\r\n4;4011;expr;카드번호;4;1\r\n5;5011;expr;계좌번호;5;1\r\n"_s;
            services.patternCategories = 5;
            services.privateFolder = m_root + u"work/private/"_s;
            // Folders below media count as mounted volumes, so a test can play a volume that is
            // absent by leaving its mount point empty.
            services.volumeRoots = {m_root + u"media"_s};
            services.deletionPendingMode = m_deletionPending;
            m_book = std::make_unique<ResultBook>(std::move(services));
        }
        return *m_book;
    }

    // The state the store keeps for `path`.
    QString storeState(const QString& path) const
    {
        // Asks the store afresh and not the loaded list, so a change that reached only one of them
        // is noticed.
        const auto list = m_link.store()->latestResultList();
        // A failed read, a store without a list and, further down, a path without a row all end in
        // the same word none.
        if (!list || !list->has_value()) {
            return u"none"_s;
        }
        for (const link::ResultRow& row : list->value().rows) {
            if (row.fileName == path) {
                return row.fileState;
            }
        }
        return u"none"_s;
    }

    // The requests of the pending log, each without the record key that starts its line.
    QStringList pendingLines() const
    {
        // Without a log file the text is empty and so is the returned list, which lets tests check
        // that nothing was reported.
        const QString text = ansi::toUnicode(readFile(m_pendingLog.filePath()));
        QStringList requests;
        static const QRegularExpression keyed(u"^[0-9a-f]{32} (.*)$"_s);
        for (const QString& line : text.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = keyed.match(line);
            // A line without a key fails the test but still adds an empty entry, so the size of
            // the result always equals the number of lines.
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            requests.append(match.captured(1));
        }
        return requests;
    }

    // Keeps the file of the first row through the book and checks that it worked.
    void keepFirst() { ASSERT_TRUE(book().EncryptSearchFile(0)) << book().rows()[0].note.toStdString(); }

    // Has to stay the first member: the initialisers below build paths from it, and as members are
    // destroyed in reverse order, the folder is removed after the objects that use it.
    QTemporaryDir m_dir;
    QString m_root;
    AppSettings m_settings;
    link::LinkState m_link;
    ResultListDocument m_list;
    InterfaceTemplates m_templates{kUpdateTemplate};
    OnlineGate m_gate;
    // Needs m_gate and m_dir, so both must be declared above it.
    PendingLog m_pendingLog{m_gate, m_dir.path() + u"/work/log/SEND202612.send"_s};
    ScriptedPrompt m_prompt;
    TraceLog m_trace{m_dir.path() + u"/trace/"_s};
    // Names a file that does not exist. A keep therefore finds no file identity and reports
    // nothing, unless a test sets the real module first.
    QString m_hostInfoModule = m_dir.path() + u"/no-module.so"_s;
    bool m_deletionPending = false;
    int m_stores = 0;
    std::unique_ptr<FileProtection> m_protection;
    // Declared after m_protection and so destroyed before it, because the book works through that
    // object.
    std::unique_ptr<ResultBook> m_book;
};

// --- keeping ---------------------------------------------------------------------------------

TEST_F(ResultBookTest, KeepsAFileAndRecordsItEverywhere)
{
    writeFile(home(u"a.txt"_s), "900101-1234568 is not a real number");
    // Occupies the name a.txt in the encrypt folder, so the new copy has to be stored as a(1).txt
    // and the older one must survive.
    writeFile(kept(u"a.txt"_s), "an older kept copy of the same name");
    record({{home(u"a.txt"_s)}});
    book().SetListFromResultLogAndDB();
    keepFirst();

    const ResultRow& row = book().rows()[0];
    EXPECT_EQ(row.action, u"암호화");
    // Without the host-information module the identity is unknown: said in the note, no report.
    EXPECT_EQ(row.note, u"파일고유정보 실패");
    EXPECT_TRUE(pendingLines().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home(u"a.txt"_s)));
    EXPECT_TRUE(readFile(kept(u"a(1).txt"_s)).startsWith("SECURE FILE"));
    EXPECT_EQ(readFile(kept(u"a.txt"_s)), "an older kept copy of the same name");
    // The name in the list must be the one really used, a(1).txt, because a restore has no other
    // way to find this copy among those of the same name.
    EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), u"1");
    EXPECT_EQ(m_list.nodeValue(0, result_field::EncryptFile), u"a(1).txt");
    EXPECT_EQ(storeState(home(u"a.txt"_s)), u"1");
}

TEST_F(ResultBookTest, KeepRefusesWhatItMustNotTouch)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& path)> prepare;
        QString note;
    };

    const QString outside = m_root + u"outside.txt"_s;
    // Read again at the end, to prove that no case followed the link and changed its target.
    writeFile(outside, "kept out");
    const QList<Case> cases = {
        {"vanished", [](const QString&) {}, u"보관된 파일이거나 보관할 파일이 존재하지 않습니다."_s},
        {"symbolic link",
         [&](const QString& path) { ASSERT_TRUE(QFile::link(outside, path)); },
         u"바로 가기(심볼릭 링크)로 바뀐 파일은 처리하지 않습니다. 원본 파일을 확인하십시오."_s},
        {"already kept",
         [](const QString& path) { writeFile(path, QByteArray(link::kEncryptedFileBanner.data()) + "\r\nxx"); },
         u"암호화 된 파일입니다."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's rows, so that the next call of book starts from the newly
        // recorded scan.
        m_book.reset();
        // For a symbolic link this removes the link and not its target. Without it the third case
        // would write through the link left by the second one into outside.txt.
        QFile::remove(home(u"b.txt"_s));
        c.prepare(home(u"b.txt"_s));
        record({{home(u"b.txt"_s)}}, 300);  // a large scan: the view takes the records as they are
        book().SetListFromResultLogAndDB();

        EXPECT_FALSE(book().EncryptSearchFile(0));
        EXPECT_EQ(book().rows()[0].note, c.note);
        EXPECT_EQ(book().rows()[0].action, u"미처리");
        EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), u"0");
        EXPECT_EQ(storeState(home(u"b.txt"_s)), u"0");
        // A refusal must come before any output is created, so not even a partial copy may be
        // left.
        EXPECT_TRUE(QDir(m_settings.paths.encryptFolder).isEmpty());
    }
    EXPECT_EQ(readFile(outside), "kept out");
}

TEST_F(ResultBookTest, KeepReportsWithTheIdentityAskedBeforeTheSourceIsGone)
{
    // The build supplies the path of a real module, so this keep can learn the file's identity and
    // report it.
    m_hostInfoModule = QStringLiteral(VLT_HOST_INFO_MODULE);
    ASSERT_TRUE(QFileInfo::exists(m_hostInfoModule));
    writeFile(home(u"a.txt"_s), "text");
    record({{home(u"a.txt"_s)}});
    book().SetListFromResultLogAndDB();
    keepFirst();

    EXPECT_EQ(book().rows()[0].note, u"");
    const QStringList lines = pendingLines();
    ASSERT_EQ(lines.size(), 1);
    // The source is gone once the keep returns, so a filled FILEID shows that the identity was
    // read in time. Only its form of 36 hex digits is checked.
    EXPECT_TRUE(lines[0].contains(
        QRegularExpression(u"^<UPDATE><COMPANYID>C01</COMPANYID><USERID>U01</USERID><SEARCHID>S77</SEARCHID>"
                           u"<SEARCHSEQNO>1</SEARCHSEQNO><RESULT>1</RESULT><FILEID>[0-9a-f]{36}</FILEID></UPDATE>$"_s)))
        << lines[0].toStdString();
}

TEST_F(ResultBookTest, KeepWithoutReportTemplateShowsTheRealStateAndTheTemplateMessage)
{
    m_hostInfoModule = QStringLiteral(VLT_HOST_INFO_MODULE);
    // A section marker without a body, so the look-up of the report template fails.
    m_templates = InterfaceTemplates(u"[SendSearchLogUpdate]"_s);
    writeFile(home(u"a.txt"_s), "text");
    record({{home(u"a.txt"_s)}});
    book().SetListFromResultLogAndDB();

    // The result false does not mean that nothing happened. The file is already kept when the
    // report fails, so row, list and disk have to show the kept state and only the note tells of
    // the failure.
    EXPECT_FALSE(book().EncryptSearchFile(0));
    EXPECT_EQ(book().rows()[0].action, u"암호화");
    EXPECT_EQ(book().rows()[0].note, u"인터페이스 정보를 가져오지 못했습니다.[SendSearchLogUpdate]");
    EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), u"1");
    EXPECT_TRUE(QFileInfo::exists(kept(u"a.txt"_s)));
    EXPECT_TRUE(pendingLines().isEmpty());
}

// --- restoring -------------------------------------------------------------------------------

TEST_F(ResultBookTest, RestoresAKeptFileAndReportsWithTheRecordsIdentity)
{
    writeFile(home(u"a.txt"_s), "original content");
    // A time far in the past cannot be mistaken for the moment of the restore, so the comparison
    // below proves that it was carried over.
    const QDateTime modified(QDate(2024, 3, 5), QTime(10, 20, 30));
    {
        // The handle lives in a block of its own, so the file is closed before the keep takes it
        // away.
        QFile file(home(u"a.txt"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    record({{home(u"a.txt"_s)}});
    book().SetListFromResultLogAndDB();
    keepFirst();

    ASSERT_TRUE(book().DecryptSearchFile(0)) << book().rows()[0].note.toStdString();
    EXPECT_EQ(book().rows()[0].action, u"복호화");
    EXPECT_EQ(book().rows()[0].note, u"");
    EXPECT_EQ(readFile(home(u"a.txt"_s)), "original content");
    EXPECT_EQ(QFileInfo(home(u"a.txt"_s)).lastModified(), modified);
    EXPECT_FALSE(QFileInfo::exists(kept(u"a.txt"_s)));
    EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), u"2");
    // The restore removes the kept copy, so its name must leave the record as well.
    EXPECT_EQ(m_list.nodeValue(0, result_field::EncryptFile), u"");
    EXPECT_EQ(storeState(home(u"a.txt"_s)), u"2");
    const QStringList lines = pendingLines();
    // The one line comes from the restore. The keep before it reported nothing, because no module
    // could supply an identity.
    ASSERT_EQ(lines.size(), 1);
    // A restore reports even without a known identity; the FILEID slot then keeps the template's
    // own word.
    EXPECT_EQ(lines[0],
              u"<UPDATE><COMPANYID>C01</COMPANYID><USERID>U01</USERID><SEARCHID>S77</SEARCHID>"
              u"<SEARCHSEQNO>1</SEARCHSEQNO><RESULT>2</RESULT><FILEID>value</FILEID></UPDATE>");
}

TEST_F(ResultBookTest, RestoreNeverOverwritesAFileThatCameBack)
{
    struct Case
    {
        const char* name;
        bool noSearchPath;
    };

    for (const Case& c : {Case{"recorded path", false}, Case{"no recorded restore path", true}}) {
        SCOPED_TRACE(c.name);
        m_book.reset();
        // Also clears a(1).txt of the previous case, which would otherwise force the next restore
        // to a further number.
        QDir(m_root + u"home"_s).removeRecursively();
        writeFile(home(u"a.txt"_s), "original content");
        Detected file{home(u"a.txt"_s)};
        file.noSearchPath = c.noSearchPath;
        record({file});
        book().SetListFromResultLogAndDB();
        keepFirst();
        // Takes the old name between keep and restore, so the restore has to move aside to
        // a(1).txt.
        writeFile(home(u"a.txt"_s), "a new file of the same name");

        ASSERT_TRUE(book().DecryptSearchFile(0)) << book().rows()[0].note.toStdString();
        EXPECT_EQ(readFile(home(u"a.txt"_s)), "a new file of the same name");
        EXPECT_EQ(readFile(home(u"a(1).txt"_s)), "original content");
        // The record has to point at the restored file, not at the new file that now holds the old
        // name.
        EXPECT_EQ(m_list.nodeValue(0, result_field::SearchPath), home(u"a(1).txt"_s));
        EXPECT_EQ(book().rows()[0].note, u"같은 이름의 파일이 있어 'a(1).txt'(으)로 복원했습니다.");
    }
}

TEST_F(ResultBookTest, FailedRestoreKeepsTheKeptCopyAndReportsFiveOrSaysWhatIsMissing)
{
    writeFile(home(u"a.txt"_s), "original content");
    writeFile(home(u"b.txt"_s), "other content");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}});
    book().SetListFromResultLogAndDB();
    ASSERT_TRUE(book().EncryptSearchFile(0));
    ASSERT_TRUE(book().EncryptSearchFile(1));

    // a: the kept copy was tampered with after the header.
    QByteArray tampered = readFile(kept(u"a.txt"_s));
    // XOR with a non-zero mask changes the byte whatever it was. The position near the end leaves
    // the header intact, so the copy is still recognised and the restore fails only on its
    // content.
    tampered[tampered.size() - 3] = static_cast<char>(tampered[tampered.size() - 3] ^ 0x55);
    writeFile(kept(u"a.txt"_s), tampered);
    EXPECT_FALSE(book().DecryptSearchFile(0));
    EXPECT_FALSE(book().rows()[0].note.isEmpty());
    EXPECT_EQ(book().rows()[0].action, u"암호화");
    // After the keep this copy is the only one left, so a failed restore must not touch it.
    EXPECT_EQ(readFile(kept(u"a.txt"_s)), tampered);
    // No partly decrypted file may remain under the original name.
    EXPECT_FALSE(QFileInfo::exists(home(u"a.txt"_s)));
    EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), u"1");
    // A restore that was tried and failed is reported with result 5. The two keeps wrote no line,
    // hence the count of one.
    ASSERT_EQ(pendingLines().size(), 1);
    EXPECT_TRUE(pendingLines()[0].contains(u"<RESULT>5</RESULT>"_s));

    // b: the kept copy is gone.
    ASSERT_TRUE(QFile::remove(kept(u"b.txt"_s)));
    EXPECT_FALSE(book().DecryptSearchFile(1));
    EXPECT_EQ(book().rows()[1].note, u"복원할 파일이 존재하지 않습니다.(" + kept(u"b.txt"_s) + u')');
    // Nothing was tried for the missing copy, so no second line is added.
    EXPECT_EQ(pendingLines().size(), 1);
}

// --- deleting --------------------------------------------------------------------------------

TEST_F(ResultBookTest, DeletesTheFileOrTheKeptCopyAndOnlyOwnResultFiles)
{
    const QString ownResult = m_settings.paths.workRoot + u"Extract/a.out"_s;
    // This result file lies outside the work root. The record names it, but a delete may remove
    // only result files below that root.
    const QString foreignResult = m_root + u"elsewhere/b.out"_s;
    writeFile(ownResult, "result");
    writeFile(foreignResult, "someone else's");
    writeFile(home(u"a.txt"_s), "delete me");
    writeFile(home(u"b.txt"_s), "keep, then delete me");
    Detected a{home(u"a.txt"_s)};
    a.resultFile = ownResult;
    Detected b{home(u"b.txt"_s)};
    b.resultFile = foreignResult;
    record({a, b});
    book().SetListFromResultLogAndDB();
    // From here on row 0 is untreated and row 1 is kept, so the loop below covers both targets of
    // a delete: the file itself and the kept copy.
    ASSERT_TRUE(book().EncryptSearchFile(1));
    ASSERT_TRUE(QFileInfo::exists(kept(u"b.txt"_s)));
    const qsizetype linesBefore = pendingLines().size();

    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(book().DeleteSearchFile(row)) << book().rows()[row].note.toStdString();
        EXPECT_EQ(book().rows()[row].action, u"삭제");
        EXPECT_EQ(m_list.nodeValue(row, result_field::FileState), u"3");
        // A delete changes the result field too, not just the file state.
        EXPECT_EQ(m_list.nodeValue(row, result_field::Result), u"3");
        EXPECT_EQ(storeState(book().rows()[row].targetPath()), u"3");
    }
    EXPECT_FALSE(QFileInfo::exists(home(u"a.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(kept(u"b.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(ownResult));
    EXPECT_EQ(readFile(foreignResult), "someone else's");
    const QStringList lines = pendingLines();
    ASSERT_EQ(lines.size(), linesBefore + 2);
    // Row 1 is deleted last, so the last line carries sequence number 2.
    EXPECT_EQ(lines.last(),
              u"<UPDATE><COMPANYID>C01</COMPANYID><USERID>U01</USERID><SEARCHID>S77</SEARCHID>"
              u"<SEARCHSEQNO>2</SEARCHSEQNO><RESULT>3</RESULT><FILEID>value</FILEID></UPDATE>");
}

TEST_F(ResultBookTest, DeleteRefusesVanishedFilesAndSymbolicLinksAndWritesNothingWithTheGateClosed)
{
    // Closed for the whole test: the last delete must still work, while its report is not written.
    m_gate.setOnline(false);
    const QString outside = m_root + u"outside.txt"_s;
    writeFile(outside, "not the scanned file");
    ASSERT_TRUE(QFile::link(outside, home(u"link.txt"_s)));
    writeFile(home(u"c.txt"_s), "delete me");
    // With a total of 300 the view does not compare the rows with the disk. At the default total,
    // gone.txt would already be shown as deleted and would never reach the check in the delete
    // call.
    record({{home(u"gone.txt"_s)}, {home(u"link.txt"_s)}, {home(u"c.txt"_s)}}, 300);
    book().SetListFromResultLogAndDB();

    EXPECT_FALSE(book().DeleteSearchFile(0));
    EXPECT_EQ(book().rows()[0].note, u"파일이 존재하지 않습니다.(1)");
    EXPECT_FALSE(book().DeleteSearchFile(1));
    EXPECT_EQ(book().rows()[1].note,
              u"바로 가기(심볼릭 링크)로 바뀐 파일은 처리하지 않습니다. 원본 파일을 확인하십시오.");
    EXPECT_EQ(readFile(outside), "not the scanned file");
    // The link itself has to survive as well, not only its target.
    EXPECT_TRUE(QFileInfo(home(u"link.txt"_s)).isSymLink());
    EXPECT_EQ(m_list.nodeValue(1, result_field::FileState), u"0");
    EXPECT_TRUE(book().DeleteSearchFile(2));
    EXPECT_FALSE(QFileInfo::exists(m_pendingLog.filePath()));
}

// --- batches ---------------------------------------------------------------------------------

TEST_F(ResultBookTest, BatchKeepSkipsKeptAndDeletedRowsAndSaysWhenNothingIsChecked)
{
    writeFile(home(u"a.txt"_s), "a");
    writeFile(home(u"b.txt"_s), "b");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}, {home(u"c.txt"_s)}});
    book().SetListFromResultLogAndDB();
    ASSERT_TRUE(book().EncryptSearchFile(0));
    ASSERT_TRUE(book().DeleteSearchFile(1));

    book().LabelBtnEncryptAllClick();
    EXPECT_EQ(m_prompt.texts(), QStringList{u"암호화 할 파일을 선택해 주십시오."_s});

    book().rows()[0].checked = true;  // kept
    book().rows()[1].checked = true;  // deleted
    // Both checked rows are skipped, so the list file must come out byte for byte the same.
    const QByteArray listBefore = readFile(m_settings.paths.resultListFile);
    book().LabelBtnEncryptAllClick();
    // Still only the first message: skipped rows are neither a failure nor an empty selection.
    EXPECT_EQ(m_prompt.texts().size(), 1);
    // The check mark goes away on skipped rows too, so the next batch does not start with them.
    EXPECT_FALSE(book().rows()[0].checked);
    EXPECT_FALSE(book().rows()[1].checked);
    EXPECT_EQ(readFile(m_settings.paths.resultListFile), listBefore);
}

TEST_F(ResultBookTest, BatchKeepGoesOnPastFailuresAndTheUntreatedViewDropsKeptRows)
{
    writeFile(home(u"a.txt"_s), "a");
    writeFile(home(u"c.txt"_s), "c");
    writeFile(m_root + u"outside.txt"_s, "x");
    ASSERT_TRUE(QFile::link(m_root + u"outside.txt"_s, home(u"d.txt"_s)));
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}, {home(u"c.txt"_s)}, {home(u"d.txt"_s)}});
    book().SetListFromResultLogAndDB();
    book().selectFilter(ResultFilter::Normal);
    ASSERT_EQ(book().rows().size(), 3);  // b.txt is gone and shows as deleted
    book().setAllChecked(true);

    // The kept files a.txt and c.txt no longer belong to the untreated view and drop out of it.
    // The link d.txt is refused and stays, with the reason in its note.
    book().LabelBtnEncryptAllClick();
    ASSERT_EQ(book().rows().size(), 1);
    EXPECT_EQ(book().rows()[0].caption, u"d.txt");
    EXPECT_FALSE(book().rows()[0].note.isEmpty());
    // One message covers the whole batch, however many files failed.
    EXPECT_EQ(m_prompt.texts(),
              QStringList{u"하나 이상의 파일을 처리하지 못했습니다.\r\n해당 파일의 처리내용을 확인하십시오."_s});
    EXPECT_TRUE(QFileInfo::exists(kept(u"a.txt"_s)));
    EXPECT_TRUE(QFileInfo::exists(kept(u"c.txt"_s)));
}

TEST_F(ResultBookTest, BatchDeleteAsksFirstAndDeletesOnlyCheckedRows)
{
    writeFile(home(u"a.txt"_s), "a");
    writeFile(home(u"b.txt"_s), "b");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}});
    book().SetListFromResultLogAndDB();

    book().LabelBtnDeleteAllClick();
    EXPECT_EQ(m_prompt.texts(), QStringList{u"삭제 할 파일을 선택해 주십시오."_s});

    book().rows()[1].checked = true;
    // The first question is answered with no, so the checked file must survive and its mark must
    // still be there for the second run.
    m_prompt.setNextAnswer(false);
    book().LabelBtnDeleteAllClick();
    EXPECT_TRUE(QFileInfo::exists(home(u"b.txt"_s)));

    m_prompt.setNextAnswer(true);
    book().LabelBtnDeleteAllClick();
    // Skipping the first text leaves the question twice, once for the declined run and once for
    // the accepted one.
    EXPECT_EQ(m_prompt.texts().mid(1),
              (QStringList{u"삭제된 파일은 복구할 수 없습니다. 삭제하시겠습니까?"_s,
                           u"삭제된 파일은 복구할 수 없습니다. 삭제하시겠습니까?"_s}));
    EXPECT_FALSE(QFileInfo::exists(home(u"b.txt"_s)));
    EXPECT_TRUE(QFileInfo::exists(home(u"a.txt"_s)));
    EXPECT_EQ(book().rows()[1].action, u"삭제");
}

TEST_F(ResultBookTest, DefaultActionKeepsEveryDetectedFile)
{
    writeFile(home(u"a.txt"_s), "a");
    writeFile(home(u"b.txt"_s), "b");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}});
    book().SetListFromResultLogAndDB();
    // No row is checked beforehand, so the default action has to pick the rows by itself.
    book().applyDefaultAction();
    EXPECT_EQ(book().rows()[0].action, u"암호화");
    EXPECT_EQ(book().rows()[1].action, u"암호화");
    // The counters come from the list and not from the rows; the second place counts the kept
    // files.
    EXPECT_EQ(ActionResultCount(m_list), (ResultCounters{0, 2, 0, 0}));
}

// --- the full view and its reconciliation ----------------------------------------------------

TEST_F(ResultBookTest, FullViewReconcilesRecordsWithTheDisk)
{
    struct Case
    {
        const char* name;
        QString recorded;
        std::function<QString()> prepare;  // returns the file's path
        // The two totals used lie on either side of the limit: records of a scan of 299 files are
        // checked against the disk, those of 300 are taken as they are.
        qint64 total;
        // With 1, the note for a missing untreated file says that it was moved and not that it is
        // gone. The state becomes 3 in both cases.
        QString pathCheck;
        bool deletionPending;
        QString state;  // afterwards, in the list, the store and the row
        QString note;
    };

    const auto present = [this]() -> QString {
        writeFile(home(u"f.txt"_s), "f");
        return home(u"f.txt"_s);
    };
    const auto missing = [this]() -> QString {
        return home(u"f.txt"_s);
    };
    const auto keptCopy = [this]() -> QString {
        writeFile(kept(u"f.txt"_s), "kept copy");
        return home(u"f.txt"_s);
    };
    // While a volume is not mounted, a missing file proves nothing, so the row has to stay
    // untreated.
    const auto unmounted = [this]() -> QString {
        EXPECT_TRUE(QDir().mkpath(m_root + u"media/usb0"_s));  // a mount point left empty
        return m_root + u"media/usb0/f.txt"_s;
    };
    // Maps the state digit to the row's action text, so one expected digit serves for list, store
    // and row.
    const QMap<QString, QString> words = {
        {u"0"_s, u"미처리"_s}, {u"1"_s, u"암호화"_s}, {u"2"_s, u"복호화"_s}, {u"3"_s, u"삭제"_s}};
    // Take a kept record without its copy: at 299 it turns from 1 to 3 with a note, at 300 it
    // stays 1 and only gets another note. A deleted file found on disk again keeps state 3 and is
    // noted as a pending deletion.
    const QList<Case> cases = {
        {"untreated, gone", u"0"_s, missing, 299, u"0"_s, false, u"3"_s, u"파일이 없습니다"_s},
        {"untreated, gone, moved", u"0"_s, missing, 299, u"1"_s, false, u"3"_s, u"파일이 이동되었습니다"_s},
        {"untreated, gone, large scan", u"0"_s, missing, 300, u"0"_s, false, u"0"_s, u""_s},
        {"untreated, present", u"0"_s, present, 299, u"0"_s, false, u"0"_s, u""_s},
        {"untreated, deletion pending", u"0"_s, present, 299, u"0"_s, true, u"0"_s, u"삭제보류"_s},
        {"untreated, volume not mounted", u"0"_s, unmounted, 299, u"0"_s, false, u"0"_s, u""_s},
        {"kept, kept copy present", u"1"_s, keptCopy, 299, u"0"_s, false, u"1"_s, u""_s},
        {"kept, kept copy gone", u"1"_s, missing, 299, u"0"_s, false, u"3"_s, u"파일이 없습니다"_s},
        {"kept, large scan", u"1"_s, missing, 300, u"0"_s, false, u"1"_s, u"파일이 암호화되었습니다"_s},
        {"restored, gone", u"2"_s, missing, 299, u"0"_s, false, u"2"_s, u""_s},
        {"deleted, back on disk", u"3"_s, present, 299, u"0"_s, false, u"3"_s, u"삭제보류"_s},
        {"deleted, gone", u"3"_s, missing, 299, u"0"_s, false, u"3"_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path check and the deletion-pending mode are copied when the book is built, so each
        // case needs a new one.
        m_book.reset();
        QDir(m_root + u"home"_s).removeRecursively();
        QDir(m_root + u"media"_s).removeRecursively();
        QDir(m_settings.paths.encryptFolder).removeRecursively();
        // Removing the folder clears older kept copies, but the cases still expect it to exist.
        QDir().mkpath(m_settings.paths.encryptFolder);
        m_settings.EncryptFilePathCheck = c.pathCheck;
        m_deletionPending = c.deletionPending;
        const QString path = c.prepare();
        Detected file{path, c.recorded};
        // For a kept row the book looks for the copy in the encrypt folder and not for the
        // original path, which is absent in all these cases.
        if (c.recorded == u"1") {
            file.encryptFile = u"f.txt"_s;
        }
        // The second row has state 5 and must be left out, so the view has one row and the test
        // label says 1.
        record({file, {home(u"excluded.txt"_s), u"5"_s}}, c.total);

        const ViewOutcome view = book().SetListFromResultLogAndDB();
        ASSERT_EQ(book().rows().size(), 1);
        const ResultRow& row = book().rows()[0];
        EXPECT_EQ(row.caption, u"f.txt");
        EXPECT_EQ(row.date, u"2026-12-16");
        EXPECT_EQ(row.searchCount, u"3");
        EXPECT_EQ(m_list.nodeValue(0, result_field::FileState), c.state);
        EXPECT_EQ(storeState(path), c.state);
        EXPECT_EQ(row.action, words.value(c.state));
        EXPECT_EQ(row.note, c.note);
        ASSERT_TRUE(view.labels.has_value());
        EXPECT_EQ(view.labels->date, u"2026년12월16일");
        // The total is the number of examined files from the list, not the number of rows.
        EXPECT_EQ(view.labels->total, QString::number(c.total));
        EXPECT_EQ(view.labels->test, u"1");
        EXPECT_TRUE(QFileInfo::exists(m_settings.paths.resultListFile + u".cnt"_s));
    }
}

TEST_F(ResultBookTest, StateViewsShowOneStateAndCountTheIndexedHits)
{
    writeFile(home(u"a.txt"_s), "a");
    // b.txt is recorded as kept and c.txt as deleted, yet neither has a file or a copy on disk.
    // The views by state must still show them as recorded.
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s), u"1"_s, u"b.txt"_s}, {home(u"c.txt"_s), u"3"_s}});
    // Two hits of pattern 4-4011 in a.txt, as the scan left them in the pattern index file.
    const auto cipher = link::DataCipher::fromKeyText(kDataKey);
    ASSERT_TRUE(cipher);
    // The plain text is a head line with id, code and name, then the hits, each closed by a tab.
    // It is converted to ANSI before it is sealed.
    const auto sealed =
        cipher->encrypt(ansi::fromUnicode(u"4;4011;카드번호\n4000-0000-0000-0002\t4000-0000-0000-0010\t"_s));
    ASSERT_TRUE(sealed);
    writeFile(m_root + u"index/a-4011.txt"_s, *sealed);
    ASSERT_TRUE(
        m_link.putIndex(home(u"a.txt"_s), u"4-4011"_s, {u"20261216093000"_s, 1, 2, m_root + u"index/a-4011.txt"_s}));

    struct Case
    {
        ResultFilter filter;
        QString caption;
        QString action;
    };

    for (const Case& c : {Case{ResultFilter::Normal, u"a.txt"_s, u"미처리"_s},
                          Case{ResultFilter::Encrypted, u"b.txt"_s, u"암호화"_s},
                          Case{ResultFilter::Deleted, u"c.txt"_s, u"삭제"_s}}) {
        const ViewOutcome view = book().selectFilter(c.filter);
        ASSERT_EQ(book().rows().size(), 1);
        EXPECT_EQ(book().rows()[0].caption, c.caption);
        EXPECT_EQ(book().rows()[0].action, c.action);
        // The pattern 4-4011 belongs to category 4, so its two hits fill the fourth place, {0, 0,
        // 0, 2, 0}. The files in the other views have no index entry and add nothing.
        EXPECT_EQ(
            view.hits,
            (c.filter == ResultFilter::Normal ? CategoryHitCounts{0, 0, 0, 2, 0} : CategoryHitCounts{0, 0, 0, 0, 0}));
    }
    EXPECT_TRUE(book().selectFilter(ResultFilter::Decrypted).hits == (CategoryHitCounts{0, 0, 0, 0, 0}));
    EXPECT_TRUE(book().rows().isEmpty());
    // The per-state views check nothing on disk: c.txt stays deleted, b.txt stays kept.
    EXPECT_EQ(m_list.nodeValue(1, result_field::FileState), u"1");
}

// --- sorting, tool-tips, menus ---------------------------------------------------------------

TEST_F(ResultBookTest, SortsHitCountsAsNumbersAndOtherColumnsWithoutCase)
{
    // An empty scan is enough, since the rows are filled in by hand below.
    record({});
    // A reference to the book's own rows, so captions shows each new order after a click.
    auto& rows = book().rows();
    const auto row = [](const char* name, const char* count) {
        ResultRow r;
        r.caption = QString::fromUtf8(name);
        r.searchCount = QString::fromUtf8(count);
        return r;
    };
    rows = {row("b.txt", "10"), row("C.txt", "9"), row("a.txt", "100")};
    const auto captions = [&rows] {
        QStringList out;
        for (const ResultRow& r : rows) {
            out.append(r.caption);
        }
        return out;
    };
    // Column 3 holds the hit count. As text, 10 and 100 would come before 9; as numbers the order
    // is 9, 10, 100.
    book().ListViewResultColumnClick(3);  // the first click sorts ascending
    EXPECT_EQ(captions(), (QStringList{u"C.txt"_s, u"b.txt"_s, u"a.txt"_s}));
    // The direction flips with each click, even when another column is chosen. Compared with case,
    // the capital C would sort below both small letters and end up last here.
    book().ListViewResultColumnClick(0);
    EXPECT_EQ(captions(), (QStringList{u"C.txt"_s, u"b.txt"_s, u"a.txt"_s}));  // descending now
    book().ListViewResultColumnClick(0);
    EXPECT_EQ(captions(), (QStringList{u"a.txt"_s, u"b.txt"_s, u"C.txt"_s}));
    // An empty count compares as text.
    EXPECT_LT(ResultBook::ListViewResultCompare(row("x", ""), row("y", "5"), 3), 0);
}

TEST(ResultBookToolTip, CutsFromOneHundredAndOneCharacters)
{
    // Uses letters that take three bytes each in UTF-8, so the limit of 100 has to count
    // characters and not bytes.
    const QString hundred(100, u'가');
    EXPECT_EQ(ResultBook::toolTipText(hundred), hundred);
    // The first 100 characters stay and the dots are added to them, so the cut text is 103 long.
    EXPECT_EQ(ResultBook::toolTipText(hundred + u'나'), hundred + u"...");
    EXPECT_EQ(ResultBook::toolTipText(QString()), QString());
}

TEST_F(ResultBookTest, MenuFollowsTheRowsActionAndTheBackEnd)
{
    record({});

    struct Case
    {
        QString action;
        QString kind;
        // The action decides the first six flags and the kind only the last two: kind 1 hides the
        // decrypt entry, and kind 2 hides both entries.
        MenuState state;
    };

    //                        open   encr   decr   del    upload folder encrVis decrVis
    const QList<Case> cases = {
        {u"미처리"_s, u"0"_s, {true, true, false, true, true, true, true, true}},
        {u"복호화"_s, u"0"_s, {true, true, false, true, true, true, true, true}},
        {u"암호화"_s, u"0"_s, {false, false, true, true, false, true, true, true}},
        {u"삭제"_s, u"0"_s, {false, false, false, false, false, false, true, true}},
        {u"암호화"_s, u"1"_s, {false, false, true, true, false, true, true, false}},
        {u"미처리"_s, u"2"_s, {true, true, false, true, true, true, false, false}},
        {QString(), u"0"_s, {false, false, false, false, false, false, true, true}},  // no row selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.action + u'/' + c.kind).toStdString());
        // Changed after the book exists, so the menu has to read the setting each time it opens.
        m_settings.EnDeKind = c.kind;
        book().rows() = {ResultRow{}};
        book().rows()[0].action = c.action;
        // Index -1 means that no row is selected, although the list does hold one.
        EXPECT_EQ(book().PopMenuListPopup(c.action.isEmpty() ? -1 : 0), c.state);
    }
}

TEST_F(ResultBookTest, BatchButtonsFollowTheViewTheBackEndAndTheEdition)
{
    writeFile(home(u"a.txt"_s), "a");
    // A large scan: the full view takes the records as they are.
    record({{home(u"a.txt"_s)},
            {home(u"b.txt"_s), u"1"_s, u"b.txt"_s},
            {home(u"c.txt"_s), u"2"_s},
            {home(u"d.txt"_s), u"3"_s}},
           300);

    struct Case
    {
        ResultFilter filter;
        QString kind;
        Edition edition;
        // The first three flags follow the view: kept files can be restored or deleted but not
        // kept again, and deleted ones allow nothing. In this table the decrypt button is visible
        // only for kind 0 in the server-linked edition, and the menu flag is set only for the full
        // and the untreated view.
        ButtonState state;
    };

    //                                                     decr   encr   del    decrVis encrVis menu
    const QList<Case> cases = {
        {ResultFilter::All, u"0"_s, Edition::ServerLinked, {true, true, true, true, true, true}},
        {ResultFilter::All, u"0"_s, Edition::StandAlone, {true, true, true, false, true, true}},
        {ResultFilter::All, u"2"_s, Edition::ServerLinked, {true, true, true, false, false, true}},
        {ResultFilter::Normal, u"1"_s, Edition::ServerLinked, {false, true, true, false, true, true}},
        {ResultFilter::Encrypted, u"0"_s, Edition::ServerLinked, {true, false, true, true, true, false}},
        {ResultFilter::Decrypted, u"1"_s, Edition::ServerLinked, {false, true, true, false, false, false}},
        {ResultFilter::Deleted, u"0"_s, Edition::ServerLinked, {false, false, false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.filter));
        m_settings.EnDeKind = c.kind;
        m_settings.EditionCode = c.edition;
        // The full view has its own entry point, while the views by state go through the filter.
        if (c.filter == ResultFilter::All) {
            book().SetListFromResultLogAndDB();
        } else {
            book().selectFilter(c.filter);
        }
        EXPECT_EQ(book().buttons(), c.state);
    }
}

// --- detail panel and wide view --------------------------------------------------------------

class ResultDetailTest : public ResultBookTest
{
protected:
    void SetUp() override
    {
        // Must come first, since it sets the root that home builds its paths from.
        ResultBookTest::SetUp();
        writeFile(home(u"a.txt"_s), "content");
    }

    // a.txt holds hits of 1-1011 and 4-4011 and none of 5-5011, as the index says.
    void indexHits()
    {
        // The tests call this after record, because record opens a new store and the entries have
        // to belong to the one in use.
        const auto cipher = link::DataCipher::fromKeyText(kDataKey);
        ASSERT_TRUE(cipher);

        struct Key
        {
            QString key;
            QString plain;
            qint64 hits;
        };

        // The second text has two tabs in a row. The empty piece between them must not become a
        // hit, so 4-4011 has two hits and not three.
        for (const Key& k : {Key{u"1-1011"_s, u"1;1011\n900101-1234568\t"_s, 1},
                             Key{u"4-4011"_s, u"4;4011\n4000-0000-0000-0002\t\t4000-0000-0000-0010"_s, 2},
                             Key{u"5-5011"_s, QString(), 0}}) {
            QString file;
            // A pattern without hits still gets its entry, with a count of 0 and no file name.
            if (!k.plain.isEmpty()) {
                file = m_root + u"index/"_s + k.key + u".txt"_s;
                const auto sealed = cipher->encrypt(ansi::fromUnicode(k.plain));
                ASSERT_TRUE(sealed);
                writeFile(file, *sealed);
            }
            ASSERT_TRUE(m_link.putIndex(home(u"a.txt"_s), k.key, {u"20261216093000"_s, 7, k.hits, file}));
        }
    }
};

TEST_F(ResultDetailTest, DetailPanelListsEveryHitWithItsPatternName)
{
    writeFile(home(u"b.txt"_s), "not indexed");
    writeFile(kept(u"c.txt"_s), "kept");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}, {home(u"c.txt"_s), u"1"_s, u"c.txt"_s}});
    indexHits();
    book().SetListFromResultLogAndDB();

    const DetailHits detail = book().ListViewResultDblClick(0);
    EXPECT_TRUE(detail.show);
    EXPECT_EQ(detail.message, u"");
    // The hits follow the order of the patterns, and each name is found through the index key in
    // the selected patterns. The pattern 5-5011 has no hits and adds no line.
    EXPECT_EQ(detail.hits,
              (QList<PatternHit>{{u"주민등록번호"_s, u"900101-1234568"_s},
                                 {u"카드번호"_s, u"4000-0000-0000-0002"_s},
                                 {u"카드번호"_s, u"4000-0000-0000-0010"_s}}));
    EXPECT_TRUE(detail.memo.contains(u"4000-0000-0000-0002\n"_s));

    // b.txt has no index entry at all. That is an error to be shown, unlike an entry with zero
    // hits.
    EXPECT_EQ(book().ListViewResultDblClick(1).message,
              u"검색결과 조회오류입니다.\r\n이 문제가 지속될경우 재 검색해주시기 바랍니다");
    EXPECT_EQ(book().ListViewResultDblClick(2).message, u"암호화 된 파일은 내용을 볼 수 없습니다.");
}

TEST_F(ResultDetailTest, WideViewNamesThePatternsFoundAndMarksFailedLookUps)
{
    writeFile(home(u"b.txt"_s), "not indexed");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}});
    indexHits();
    book().SetListFromResultLogAndDB();
    WideViewBook wide(book());
    wide.SetListViewResult(book().rows(), 3, 2);

    ASSERT_EQ(wide.rows().size(), 2);
    // Reads as the first name and one more: two patterns have hits, and 5-5011 with 0 hits is not
    // counted.
    EXPECT_EQ(wide.rows()[0].patterns, u"주민등록번호 외 1건");
    EXPECT_EQ(wide.rows()[0].row.note, u"");
    EXPECT_EQ(wide.rows()[1].patterns, u"");
    // A failed look-up leaves the pattern text empty and is told in the note, so it cannot be
    // taken for a file without hits.
    EXPECT_EQ(wide.rows()[1].row.note, u"인덱스 참조불가(2)");

    const PatternView patterns = wide.N0PatternViewClick(0);
    EXPECT_TRUE(patterns.ok);
    EXPECT_EQ(patterns.hits.size(), 3);
    EXPECT_FALSE(wide.N0PatternViewClick(1).ok);

    // Without a renderer the content view says so and leaves nothing in the private folder.
    engine::SearchEngine engine;
    book().services().engine = &engine;
    // Created beforehand, so that the emptiness check at the end looks at a real folder.
    ASSERT_TRUE(QDir().mkpath(book().services().privateFolder));
    const ContentView content = wide.N1FileViewClick(0);
    EXPECT_FALSE(content.ok);
    EXPECT_EQ(content.message,
              u"결과(필터링) 내용오류입니다.\r\n(기타(압축) 파일은 결과(필터링) 내용을 볼 수 없습니다.)");
    EXPECT_TRUE(QDir(book().services().privateFolder).isEmpty());
}

TEST_F(ResultBookTest, WideViewKeepsAndDeletesCheckedRowsOnlyWhenTheyNeedIt)
{
    writeFile(home(u"a.txt"_s), "a");
    writeFile(home(u"b.txt"_s), "b");
    record({{home(u"a.txt"_s)}, {home(u"b.txt"_s)}});
    book().SetListFromResultLogAndDB();
    WideViewBook wide(book());
    wide.SetListViewResult(book().rows(), 0, 2);

    // Acts on the given row alone and needs no check mark, so row 1 stays untreated.
    wide.N2EncryptClick(0);
    EXPECT_EQ(wide.rows()[0].row.action, u"암호화");
    EXPECT_EQ(wide.rows()[1].row.action, u"미처리");
    EXPECT_FALSE(wide.rows()[0].row.checked);

    const QByteArray keptCopy = readFile(kept(u"a.txt"_s));
    wide.setAllChecked(true);
    wide.ImgBtnEncryptClick();  // a.txt is kept already: nothing happens to it
    EXPECT_EQ(readFile(kept(u"a.txt"_s)), keptCopy);
    // A second keep of a.txt would have taken the next free name, a(1).txt, so its absence shows
    // that the row was skipped.
    EXPECT_FALSE(QFileInfo::exists(kept(u"a(1).txt"_s)));
    EXPECT_TRUE(QFileInfo::exists(kept(u"b.txt"_s)));

    // Deleting asks first, so the answer is set before the click. b.txt is kept by now, and the
    // delete therefore removes its kept copy.
    m_prompt.setNextAnswer(true);
    wide.N4DeleteClick(1);
    EXPECT_EQ(wide.rows()[1].row.action, u"삭제");
    EXPECT_FALSE(QFileInfo::exists(kept(u"b.txt"_s)));
    EXPECT_TRUE(QFileInfo::exists(kept(u"a.txt"_s)));
    // For a deleted row only the first entry remains enabled; the last two flags stay set for both
    // rows.
    EXPECT_EQ(wide.PopMenuListPopup(1), (WideMenuState{true, false, false, false, false, false, true, true}));
    EXPECT_EQ(wide.PopMenuListPopup(0), (WideMenuState{true, false, false, true, true, true, true, true}));
}

TEST(WideViewMarks, RepeatedHitsFindTheirNextOccurrence)
{
    const QString text = u"card 4000 and 4000 again, 9001"_s;
    // Entries are split at tabs and trimmed, and empty pieces are ignored, so the entry with 9001
    // gives one mark at 26. The first entry finds 4000 at 5 and then at 14. There is no third
    // 4000, so the later entry is marked at 5 again, and a hit that is not in the text gives no
    // mark.
    EXPECT_EQ(markHits(text, {u"4000\t4000"_s, u" 9001 \t\t"_s, u"4000"_s, u"missing"_s}),
              (QList<MarkSpan>{{5, 4}, {14, 4}, {26, 4}, {5, 4}}));
}

}  // namespace
}  // namespace vlt::client
