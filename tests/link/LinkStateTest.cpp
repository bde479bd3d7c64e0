/*
 * Exercises the link state at two levels: LinkState objects built inside a test, and the one
 * process-wide state behind the exported VLT_ calls. The first two tests set a value on one side
 * and read it back on the other, which shows that both sides share that state. The later tests
 * build their own LinkState, open a store in a temporary directory and pass results from recorded
 * rows and index records to the written list. The process state outlives each test, so a test that
 * depends on it sets it first or relies on no store having been left open.
 */
#include "vlt/link/LinkState.h"

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/VltLink.h"

namespace {

using namespace vlt::link;

TEST(LinkState, ServerInfoIsValidatedBeforeItIsRecorded)
{
    struct Case
    {
        const char* host;
        const char* object;
        int port;
        int expected;
    };

    // Each refused row differs from the first row in one field only, so a failure points at one
    // rule. Ports 1 and 65535 are the accepted ends, and 0 and 65536 are the first values beyond
    // them.
    const Case cases[] = {
        {"vlt.example.kr", "/vlt/service", 443, 1},
        {"10.0.0.5", "svc", 1, 1},
        {"h", "o", 65535, 1},
        {"", "/vlt/service", 443, 0},
        {nullptr, "/vlt/service", 443, 0},
        {"vlt example.kr", "/vlt/service", 443, 0},
        {"vlt.example.kr\t", "/vlt/service", 443, 0},
        {"vlt.\x01.kr", "/vlt/service", 443, 0},
        {"vlt.example.kr", "", 443, 0},
        {"vlt.example.kr", nullptr, 443, 0},
        {"vlt.example.kr", "/vlt/\nservice", 443, 0},
        {"vlt.example.kr", "/vlt/service", 0, 0},
        {"vlt.example.kr", "/vlt/service", 65536, 0},
        {"vlt.example.kr", "/vlt/service", -443, 0},
    };
    // Shares no value with the rows below, so a record left over from this baseline cannot be
    // mistaken for a newly accepted one.
    const ServerInfo accepted{QStringLiteral("kept.example.kr"), QStringLiteral("/kept"), 8443};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.host ? c.host : "(null)") << " " << (c.object ? c.object : "(null)")
                                        << " " << c.port);
        // The state is process-wide, so without this reset a row would see what the row before it
        // recorded.
        ASSERT_TRUE(processLinkState().setServerInfo(accepted).has_value());
        // Cleared so that a reason read after a refusal must come from this call and not from an
        // earlier row.
        processLinkState().setLastMessage(QString());
        EXPECT_EQ(VLT_SetServerInfo(c.host, c.object, c.port), c.expected);
        const auto recorded = processLinkState().serverInfo();
        ASSERT_TRUE(recorded.has_value());
        if (c.expected == 1) {
            EXPECT_EQ(recorded->host, QString::fromUtf8(c.host));
            EXPECT_EQ(recorded->port, c.port);
        } else {
            EXPECT_EQ(recorded->host, accepted.host) << "a refused address leaves the last one";
            char reason[256] = {};
            EXPECT_GT(VLT_GetLastMessage(reason, sizeof(reason)), 0);
            // The whole 256-byte buffer is decoded, zero tail included, so only the start of the
            // text is compared.
            EXPECT_TRUE(vlt::ansi::toUnicode(reason, sizeof(reason)).startsWith(QStringLiteral("서버 정보가")));
        }
    }
}

TEST(LinkState, LastMessageIsTruncatedOnCharacterBoundaries)
{
    // Mixes one-byte and two-byte characters, 27 bytes once encoded, so that the cut falls both
    // between characters and inside them as the size grows.
    const QString message = QStringLiteral("인덱스 abc 저장소 오류 (똠)");
    const QByteArray full = vlt::ansi::fromUnicode(message);
    processLinkState().setLastMessage(message);

    // Runs from 1, which has room for the terminator only, past 28, the first size that holds all
    // 27 bytes and the terminator, to 29.
    for (int size = 1; size <= full.size() + 2; ++size) {
        SCOPED_TRACE(size);
        // One byte more than the call is told about; that last byte is the guard checked below.
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x7F');
        const int length = VLT_GetLastMessage(buffer.data(), size);
        ASSERT_GE(length, 0);
        // Strictly less, because the terminator needs a place inside the given size. With size 6,
        // five bytes are left for text: two Hangul characters take four, and the third would be
        // split, so the length is 4.
        ASSERT_LT(length, size);
        EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
        EXPECT_EQ(buffer[static_cast<size_t>(size)], '\x7F') << "wrote past the buffer";
        const QByteArray copied(buffer.data(), length);
        EXPECT_TRUE(full.startsWith(copied));
        EXPECT_FALSE(vlt::ansi::toUnicode(copied).contains(QChar::ReplacementCharacter)) << "split a character";
        // At most one character (two bytes) short of what fits.
        EXPECT_GE(length, std::min<int>(static_cast<int>(full.size()), size - 1) - 1);
    }
    char whole[256] = {};
    EXPECT_EQ(VLT_GetLastMessage(whole, sizeof(whole)), full.size());
    EXPECT_EQ(VLT_GetLastMessage(nullptr, 256), 0);
    char untouched = '\x7F';
    // With size 0 there is no room even for a terminator, so the byte must stay as it was.
    EXPECT_EQ(VLT_GetLastMessage(&untouched, 0), 0);
    EXPECT_EQ(untouched, '\x7F');
}

TEST(LinkState, SeparateStatesDoNotShareAnything)
{
    LinkState a;
    LinkState b;
    ASSERT_TRUE(a.setServerInfo({QStringLiteral("a.example.kr"), QStringLiteral("/a"), 80}).has_value());
    a.setLastMessage(QStringLiteral("a"));
    EXPECT_FALSE(b.serverInfo().has_value());
    EXPECT_TRUE(b.lastMessage().isEmpty());
    // Port 0 is refused on the object itself too, so the check does not depend on going through
    // the exported call.
    EXPECT_FALSE(b.setServerInfo({QStringLiteral("b"), QStringLiteral("/b"), 0}).has_value());
}

// The code of a failed result; none when it succeeded.
template <class Result> std::optional<LinkErrc> failureCode(const Result& result)
{
    // The explicit optional gives both branches a common type; a bare error code and nullopt have
    // none.
    return result ? std::nullopt : std::optional<LinkErrc>(result.error().code);
}

// The fresh state has neither a store nor a data key, so each operation has to name the one it
// misses itself.
TEST(LinkState, OperationsSayWhetherTheStoreOrTheDataKeyIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QFile out(file);
    // The input file really exists, so a failure cannot be put down to a missing file.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write("a") == 1);
    out.close();
    LinkState state;
    const IndexRecord record{QStringLiteral("20240101000000"), 1, 0, QString()};

    struct Case
    {
        const char* operation;
        // The calls are stored and run later in the loop; they capture by reference, so state,
        // file and record must outlive the table.
        std::function<std::optional<LinkErrc>()> run;
        LinkErrc expected;
    };

    const Case cases[] = {
        {"searchIndex",
         [&] { return failureCode(state.searchIndex(file, QStringLiteral("1-1"), kAnyFileDate.toString(), 1)); },
         LinkErrc::StoreNotOpen},
        {"putIndex",
         [&] { return failureCode(state.putIndex(file, QStringLiteral("1-1"), record)); },
         LinkErrc::StoreNotOpen},
        {"recordResult",
         [&] { return failureCode(state.recordResult(SearchRun{}, ResultRow{})); },
         LinkErrc::StoreNotOpen},
        {"updateFileRows", [&] { return failureCode(state.updateFileRows(FileRowUpdate{})); }, LinkErrc::StoreNotOpen},
        {"encryptFile",
         [&] { return failureCode(state.encryptFile(file, file + QStringLiteral(".en"), "S1")); },
         LinkErrc::NoDataKey},
        {"patternHits", [&] { return failureCode(state.patternHits(file)); }, LinkErrc::NoDataKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.operation;
    }
    // encryptFile has to fail before it creates its output.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".en")));
}

TEST(LinkState, AStoreOpenedOnOneStateIsNotTheProcessStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LinkState state;
    ASSERT_TRUE(state.openStore(dir.filePath(QStringLiteral("vltindex.sqlite"))).has_value());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(state.putIndex(file, QStringLiteral("1-1"), {QStringLiteral("20240101000000"), 5, 2, QString()}));
    // Same size and same date as the record just put, hence Existing.
    const auto found = state.searchIndex(file, QStringLiteral("1-1"), QStringLiteral("20240101000000"), 5);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->verdict, IndexVerdict::Existing);
    EXPECT_EQ(found->record.value().hitCount, 2);
    // Opening a store on a local state must not reach the process state, so the exported search
    // below returns 0 although the same file and key were just indexed.
    EXPECT_EQ(processLinkState().store(), nullptr);
    int count = -1;
    char path[513] = "x";
    EXPECT_EQ(VLT_IndexSearch(QFile::encodeName(file).constData(), "1-1", "NA", 5, &count, path), 0);
}

// The chart sums index hits by the number before the hyphen of each pattern key. Category 1 gets 2
// from a and 3 from b, which is 5; category 4 gets 1 from a; the total is 6.
TEST(LinkState, TheResultListComesWithItsChartOfHitsByCategory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LinkState state;
    ASSERT_TRUE(state.openStore(dir.filePath(QStringLiteral("vltindex.sqlite"))).has_value());
    const QString a = QStringLiteral("/data/a.txt");
    const QString b = QStringLiteral("/data/b.txt");
    const QString excluded = QStringLiteral("/data/c.txt");
    const SearchRun run{QStringLiteral("S1"), QStringLiteral("20261216100000"), QStringLiteral("1-1011;4-4011;"), 3, 0};
    // One row is reused for all three files, so a field set for one stays set for the next;
    // fileState is therefore changed last, for the excluded file only.
    ResultRow row;
    row.fileName = a;
    row.searchSeq = 1;
    row.searchCount = 3;
    ASSERT_TRUE(state.recordResult(run, row).has_value());
    row.fileName = b;
    row.searchSeq = 2;
    ASSERT_TRUE(state.recordResult(run, row).has_value());
    row.fileName = excluded;
    row.searchSeq = 3;
    // State 5 keeps this file out of the chart. Its 7 hits would otherwise raise category 1 to 12
    // and the total to 13.
    row.fileState = QStringLiteral("5");
    ASSERT_TRUE(state.recordResult(run, row).has_value());
    const QString date = QStringLiteral("20261216090000");
    ASSERT_TRUE(state.putIndex(a, QStringLiteral("1-1011"), {date, 10, 2, QString()}).has_value());
    ASSERT_TRUE(state.putIndex(a, QStringLiteral("4-4011"), {date, 10, 1, QString()}).has_value());
    ASSERT_TRUE(state.putIndex(b, QStringLiteral("1-1011"), {date, 10, 3, QString()}).has_value());
    ASSERT_TRUE(state.putIndex(excluded, QStringLiteral("1-1011"), {date, 10, 7, QString()}).has_value());
    // A pattern the scan did not use counts nowhere.
    ASSERT_TRUE(state.putIndex(b, QStringLiteral("2-2011"), {date, 10, 9, QString()}).has_value());

    const QString list = dir.filePath(QStringLiteral("LIST202612.list"));
    ASSERT_TRUE(state.writeLastResultList(list).has_value());
    // The chart is written beside the list, under the list's full name with .chr appended.
    QFile chart(list + QStringLiteral(".chr"));
    ASSERT_TRUE(chart.open(QIODevice::ReadOnly));
    const QByteArray text = chart.readAll();
    EXPECT_TRUE(text.contains(R"(<CHART total="6">)")) << text.constData();
    EXPECT_TRUE(text.contains(R"(<PATTERN val="1">5</PATTERN>)")) << text.constData();
    EXPECT_TRUE(text.contains(R"(<PATTERN val="4">1</PATTERN>)")) << text.constData();
    EXPECT_FALSE(text.contains(R"(val="2")")) << text.constData();
}

}  // namespace
