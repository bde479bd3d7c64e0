/*
 * Checks the XML list that VLT_ListLastSearchRecord writes, by way of the exported calls and a
 * store file in a temporary directory. The tests that expect a document read it back with readFile
 * and take it apart with parse, then compare attributes, names and texts. An open store belongs to
 * the process-wide link state, not to a test: VLT_CreateDbFile opens it,
 * processLinkState().store() hands it out for recording a row, and the fixture closes it after
 * each test so that the next one starts without a store.
 */
#include "vlt/link/ResultList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/IndexStore.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/VltLink.h"

namespace {

using namespace vlt::link;

// A file that cannot be opened gives the same empty array as an empty file. The callers still
// notice, since an empty document does not parse as well-formed.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Root attributes and records of a result list document, as a reader of the file sees them. Names
// are spelled out here, not taken from the writer's header: other programs read the file by them.
struct ParsedList
{
    QString version;
    QString encoding;
    QString rootName;
    QStringList recordNames;
    QXmlStreamAttributes root;
    QList<QList<std::pair<QString, QString>>> records;  // child element name and text, in order
    // Stays false until parse has read to the end, so the other members are only worth comparing
    // once this is true.
    bool wellFormed = false;
};

// Sorts the elements by nesting depth: 1 is the root, 2 a record, 3 a field of the latest record.
// For LIST, ITEM, FILE_NAME the depth goes 1, 2, 3, and the field is appended to the record that
// ITEM opened.
ParsedList parse(const QByteArray& document)
{
    ParsedList parsed;
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            parsed.version = reader.documentVersion().toString();
            parsed.encoding = reader.documentEncoding().toString();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                parsed.rootName = reader.name().toString();
                parsed.root = reader.attributes();
            } else if (depth == 2) {
                parsed.recordNames.append(reader.name().toString());
                parsed.records.emplaceBack();
            } else if (depth == 3) {
                // Copied out first, because name() is a view into the reader and readElementText
                // moves the reader on.
                const QString name = reader.name().toString();
                parsed.records.last().append({name, reader.readElementText()});
                // readElementText has already consumed the field's end tag, so the EndElement case
                // will not see it. Without this step the next field of the record would count as
                // depth 4 and be dropped.
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // The loop also ends when the reader meets an error, so reaching this point does not show that
    // the document was complete.
    parsed.wellFormed = !reader.hasError();
    return parsed;
}

class ResultListTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, and before m_dir is destroyed, so the store is closed before
    // its directory is removed.
    void TearDown() override { VLT_CloseDB(); }

    QString listPath() const { return m_dir.filePath(QStringLiteral("LIST202401.list")); }

    QTemporaryDir m_dir;
};

TEST_F(ResultListTest, WithoutAScanTheListIsEmpty)
{
    const QString storePath = m_dir.filePath(QStringLiteral("vltindex.sqlite"));
    // No store open, then an open store without any scan: the same empty document.
    for (const bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "empty store" : "no store");
        // The round without a store has to come first: once opened here, the store stays open
        // until TearDown.
        if (withStore) {
            ASSERT_NE(VLT_CreateDbFile(QFile::encodeName(storePath).constData()), 0);
        }
        VLT_ListLastSearchRecord(QFile::encodeName(listPath()).constData());
        const QByteArray document = readFile(listPath());
        EXPECT_TRUE(document.startsWith(R"(<?xml version="1.0" encoding="utf-8"?>)")) << document.constData();
        const ParsedList parsed = parse(document);
        ASSERT_TRUE(parsed.wellFormed);
        EXPECT_EQ(parsed.rootName, QStringLiteral("LIST"));
        EXPECT_EQ(parsed.root.value(QLatin1StringView("id")), QString());
        EXPECT_EQ(parsed.root.value(QLatin1StringView("date")), QString());
        EXPECT_EQ(parsed.root.value(QLatin1StringView("pattern")), QString());
        EXPECT_EQ(parsed.root.value(QLatin1StringView("total")), QStringLiteral("0"));
        EXPECT_EQ(parsed.root.value(QLatin1StringView("target")), QStringLiteral("0"));
        // value() gives an empty string for a missing attribute as well as for an empty one, so
        // the comparisons above cannot tell the two apart. This loop requires the attributes to be
        // present.
        for (const char* attribute : {"id", "date", "pattern"}) {
            EXPECT_TRUE(parsed.root.hasAttribute(QLatin1StringView(attribute))) << attribute;
        }
        EXPECT_TRUE(parsed.records.isEmpty());
    }
}

TEST_F(ResultListTest, RecordsOfTheLatestScanAreWrittenInOrder)
{
    const QString storePath = m_dir.filePath(QStringLiteral("vltindex.sqlite"));
    ASSERT_NE(VLT_CreateDbFile(QFile::encodeName(storePath).constData()), 0);
    const auto store = processLinkState().store();
    ASSERT_NE(store, nullptr);

    // The fourth value is 0, yet the list must say total 1 once one row is recorded. The fifth, 4,
    // must come back as target.
    const SearchRun run{
        QStringLiteral("S20240105"), QStringLiteral("20240105143000"), QStringLiteral("1-1011;1-1013;"), 0, 4};
    ResultRow row;
    // Holds Hangul, a blank and the characters XML reserves, so the comparison below also shows
    // that the name is escaped once and read back unchanged.
    row.fileName = QStringLiteral("/home/u/문서/a&b <1>.hwp");
    row.fileState = QStringLiteral("1");
    row.fileType = QStringLiteral("0");
    row.searchCount = 2;
    row.searchSeq = 17;
    row.companyId = QStringLiteral("C01");
    row.userId = QStringLiteral("tester");
    row.searchPath = row.fileName;
    row.resultFile = QStringLiteral("/var/tmp/out/a.txt");
    row.result = QStringLiteral("1");
    ASSERT_TRUE(store->recordResult(run, row).has_value());

    VLT_ListLastSearchRecord(QFile::encodeName(listPath()).constData());
    const QByteArray document = readFile(listPath());
    const ParsedList parsed = parse(document);
    ASSERT_TRUE(parsed.wellFormed) << document.constData();
    EXPECT_EQ(parsed.version, QStringLiteral("1.0"));
    EXPECT_EQ(parsed.encoding, QStringLiteral("utf-8"));
    EXPECT_EQ(parsed.root.value(QLatin1StringView("id")), run.searchId);
    EXPECT_EQ(parsed.root.value(QLatin1StringView("date")), run.searchDate);
    EXPECT_EQ(parsed.root.value(QLatin1StringView("pattern")), run.pattern);
    EXPECT_EQ(parsed.root.value(QLatin1StringView("total")), QStringLiteral("1"));
    EXPECT_EQ(parsed.root.value(QLatin1StringView("target")), QStringLiteral("4"));
    EXPECT_EQ(parsed.rootName, QStringLiteral("LIST"));
    EXPECT_EQ(parsed.recordNames, QStringList{QStringLiteral("ITEM")});
    ASSERT_EQ(parsed.records.size(), 1);
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("FILE_NAME"), row.fileName},
        {QStringLiteral("FILE_STATE"), QStringLiteral("1")},
        {QStringLiteral("FILE_TYPE"), QStringLiteral("0")},
        {QStringLiteral("SEARCH_COUNT"), QStringLiteral("2")},
        {QStringLiteral("SEARCH_SEQ"), QStringLiteral("17")},
        {QStringLiteral("COMPANY_ID"), QStringLiteral("C01")},
        {QStringLiteral("USER_ID"), QStringLiteral("tester")},
        {QStringLiteral("SEARCHPATH"), row.fileName},
        {QStringLiteral("RESULT_FILE"), row.resultFile},
        {QStringLiteral("ENCRYPT_FILE"), QString()},
        {QStringLiteral("RESULT"), QStringLiteral("1")},
    };
    // Compares names, texts and their order, so a field that is moved, added or left out fails
    // here. ENCRYPT_FILE is expected empty because the row never sets it.
    EXPECT_EQ(parsed.records[0], expected);
    // Readers pick values out by start and end tags, so empty values keep both.
    EXPECT_TRUE(document.contains("<ENCRYPT_FILE></ENCRYPT_FILE>")) << document.constData();
}

TEST_F(ResultListTest, AFolderThatIsMissingIsReportedAndNothingIsWritten)
{
    // The message outlives a single test. One left over from earlier calls would satisfy the last
    // check without this call having reported anything.
    processLinkState().setLastMessage(QString());
    const QString path = m_dir.filePath(QStringLiteral("missing/LIST202401.list"));
    VLT_ListLastSearchRecord(vlt::ansi::fromUnicode(path).constData());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(processLinkState().lastMessage().isEmpty());
}

}  // namespace
