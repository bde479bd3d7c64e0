#include "vlt/link/PatternSearch.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QFile>

#include <re2/re2.h>
#include <re2/set.h>

#include "LinkMessages.h"
#include "MatchBounds.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::link {
namespace {

// A compiled expression and, when its text allows, the bounds that keep its search to the parts
// of a text where it can match.
struct CompiledExpression
{
    CompiledExpression(const std::string& utf8, const re2::RE2::Options& options)
        : expression(utf8, options)
        , bounds(detail::matchBounds(utf8))
    {}

    re2::RE2 expression;
    std::optional<detail::MatchBounds> bounds;
};

using CompiledPattern = std::shared_ptr<const CompiledExpression>;

// Compiled patterns shared by every search; emptied when full so it stays bounded.
class PatternCache
{
public:
    Result<CompiledPattern> get(const std::string& utf8, const PatternLimits& limits)
    {
        if (std::ssize(utf8) > limits.maxPatternBytes) {
            return fail(LinkErrc::PatternRejected, msg::patternTooLarge());
        }
        const std::string key =
            std::to_string(limits.maxProgramSize) + ':' + std::to_string(limits.maxCompileMemory) + ':' + utf8;
        {
            const std::lock_guard lock(m_mutex);
            if (const auto found = m_patterns.find(key); found != m_patterns.end()) {
                return found->second;
            }
        }
        re2::RE2::Options options;
        options.set_encoding(re2::RE2::Options::EncodingUTF8);
        options.set_log_errors(false);
        options.set_max_mem(limits.maxCompileMemory);
        auto compiled = std::make_shared<const CompiledExpression>(utf8, options);
        if (!compiled->expression.ok()) {
            return fail(LinkErrc::PatternRejected,
                        msg::patternRejected(QString::fromStdString(compiled->expression.error())));
        }
        if (compiled->expression.ProgramSize() > limits.maxProgramSize) {
            return fail(LinkErrc::PatternRejected, msg::patternTooLarge());
        }
        const std::lock_guard lock(m_mutex);
        if (std::ssize(m_patterns) >= PatternSearch::kCacheCapacity) {
            m_patterns.clear();
        }
        m_patterns.emplace(key, compiled);
        return CompiledPattern(compiled);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, CompiledPattern> m_patterns;
};

PatternCache& patternCache()
{
    static PatternCache cache;
    return cache;
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Largest character boundary of `text` at or below `offset`.
size_t boundaryAtOrBelow(const std::string& text, size_t offset)
{
    while (offset > 0 && offset < text.size() && isContinuation(text[offset])) {
        --offset;
    }
    return offset;
}

// Offset just past the character that starts at `offset`.
size_t nextBoundary(std::string_view text, size_t offset)
{
    ++offset;
    while (offset < text.size() && isContinuation(text[offset])) {
        ++offset;
    }
    return offset;
}

// Counts matches and keeps, as CP949 lines, those that fit in the output limit.
class MatchCollector
{
public:
    explicit MatchCollector(qsizetype limit)
        : m_limit(std::max<qsizetype>(limit, 0))
    {}

    void add(std::string_view utf8)
    {
        ++m_result.count;
        if (m_result.cut) {
            return;
        }
        // A character takes at least one CP949 byte and at most four UTF-8 bytes: a match longer
        // than four times the room left cannot fit, and a huge one is not converted for nothing.
        if (std::ssize(utf8) > 4 * (m_limit - m_result.lines.size())) {
            m_result.cut = true;
            return;
        }
        const QByteArray line =
            ansi::fromUnicode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) + '\n';
        if (m_result.lines.size() + line.size() > m_limit) {
            m_result.cut = true;
            return;
        }
        m_result.lines.append(line);
    }

    PatternMatches take() { return std::move(m_result); }

private:
    qsizetype m_limit;
    PatternMatches m_result;
};

// Runs a pattern over UTF-8 text that arrives in pieces. Matches that end in the last
// `overlap` bytes of the text seen so far wait for the next piece, unless they are already as
// long as the overlap: so a match split by a piece boundary is found once, whole.
class ChunkedMatcher
{
public:
    ChunkedMatcher(const re2::RE2& pattern, size_t overlap, MatchCollector& collector)
        : m_pattern(pattern)
        , m_overlap(overlap)
        , m_collector(collector)
    {}

    void feed(std::string_view utf8, bool final)
    {
        m_window.append(utf8);
        const size_t size = m_window.size();
        const size_t safeEnd = final ? size : boundaryAtOrBelow(m_window, size > m_overlap ? size - m_overlap : 0);
        const re2::StringPiece text(m_window);
        size_t pos = m_resume;
        size_t keepFrom = size;
        while (pos <= size) {
            re2::StringPiece match;
            if (!m_pattern.Match(text, pos, size, re2::RE2::UNANCHORED, &match, 1)) {
                keepFrom = std::max(pos, safeEnd);
                break;
            }
            const auto start = static_cast<size_t>(match.data() - m_window.data());
            const size_t end = start + match.size();
            if (!final && end > safeEnd && match.size() < m_overlap) {
                keepFrom = start;
                break;
            }
            if (match.empty()) {
                // Why: an empty match counts nothing; step one character to go on.
                pos = nextBoundary(m_window, end);
                continue;
            }
            m_collector.add(std::string_view(match.data(), match.size()));
            pos = end;
        }
        if (final) {
            return;
        }
        // Keep one character before the resume point so that \b and ^ see their context.
        const size_t contextFrom = keepFrom > 0 ? boundaryAtOrBelow(m_window, keepFrom - 1) : 0;
        m_window.erase(0, contextFrom);
        m_resume = keepFrom - contextFrom;
    }

private:
    const re2::RE2& m_pattern;
    size_t m_overlap;
    MatchCollector& m_collector;
    std::string m_window;
    size_t m_resume = 0;
};

// Turns CP949 pieces into UTF-8 without splitting a double-byte character.
class Cp949Stream
{
public:
    std::string decode(const QByteArray& raw, bool final)
    {
        m_pending.append(raw);
        qsizetype complete = 0;
        while (complete < m_pending.size()) {
            const auto lead = static_cast<unsigned char>(m_pending[complete]);
            const qsizetype width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
            if (complete + width > m_pending.size()) {
                break;
            }
            complete += width;
        }
        if (final) {
            complete = m_pending.size();
        }
        const QByteArray utf8 = ansi::toUtf8(QByteArrayView(m_pending).first(complete));
        m_pending.remove(0, complete);
        return utf8.toStdString();
    }

private:
    QByteArray m_pending;
};

// Searches the pieces `next` hands out (an empty piece ends the text).
Result<PatternMatches> searchPieces(const QString& pattern,
                                    qsizetype outputLimit,
                                    const PatternLimits& limits,
                                    qsizetype overlap,
                                    const std::function<Result<QByteArray>()>& next)
{
    const Result<CompiledPattern> compiled = patternCache().get(pattern.toUtf8().toStdString(), limits);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }
    MatchCollector collector(outputLimit);
    ChunkedMatcher matcher((*compiled)->expression, static_cast<size_t>(std::max<qsizetype>(overlap, 1)), collector);
    Cp949Stream stream;
    for (;;) {
        const Result<QByteArray> piece = next();
        if (!piece) {
            return tl::unexpected(piece.error());
        }
        const bool final = piece->isEmpty();
        matcher.feed(stream.decode(*piece, final), final);
        if (final) {
            return collector.take();
        }
    }
}

// Key of a pattern set in the cache: the limits and every pattern, each with its length so that
// no two lists give the same key.
std::string setKey(const QStringList& patterns, const PatternLimits& limits)
{
    std::string key = std::to_string(limits.maxPatternBytes) + ':' + std::to_string(limits.maxProgramSize) + ':'
                      + std::to_string(limits.maxCompileMemory);
    for (const QString& pattern : patterns) {
        const QByteArray utf8 = pattern.toUtf8();
        key += ';' + std::to_string(utf8.size()) + ':' + utf8.toStdString();
    }
    return key;
}

}  // namespace

struct PatternSet::Compiled
{
    explicit Compiled(const re2::RE2::Options& options)
        : set(options, re2::RE2::UNANCHORED)
    {}

    re2::RE2::Set set;
    std::vector<size_t> position;  // pattern position of each set member
};

PatternSet::PatternSet(const QStringList& patterns, const PatternLimits& limits)
    : m_patterns(static_cast<size_t>(patterns.size()))
{
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_log_errors(false);
    // Why: the set holds every pattern in one program; its budget grows with their number, within
    // what a handful of single patterns may take.
    options.set_max_mem(std::min<qint64>(limits.maxCompileMemory * std::max<qsizetype>(patterns.size(), 1),
                                         8 * limits.maxCompileMemory));
    auto compiled = std::make_unique<Compiled>(options);
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const std::string utf8 = patterns[i].toUtf8().toStdString();
        // Only patterns the single search accepts join the set; the others keep their own search,
        // which reports why they are refused. A pattern searched by windows is left out too: a
        // text without its windows costs it no more than this pass.
        const Result<CompiledPattern> single = patternCache().get(utf8, limits);
        if (!single || (*single)->bounds) {
            continue;
        }
        if (compiled->set.Add(utf8, nullptr) >= 0) {
            compiled->position.push_back(static_cast<size_t>(i));
        }
    }
    if (!compiled->position.empty() && compiled->set.Compile()) {
        m_compiled = std::move(compiled);
    }
}

PatternSet::~PatternSet() = default;

std::vector<bool> PatternSet::candidates(std::string_view utf8) const
{
    std::vector<bool> flags(m_patterns, true);
    if (!m_compiled) {
        return flags;
    }
    std::vector<int> matched;
    re2::RE2::Set::ErrorInfo error{};
    const bool any = m_compiled->set.Match(re2::StringPiece(utf8.data(), utf8.size()), &matched, &error);
    if (!any && error.kind != re2::RE2::Set::kNoError) {
        return flags;
    }
    for (const size_t position : m_compiled->position) {
        flags[position] = false;
    }
    for (const int member : matched) {
        flags[m_compiled->position[static_cast<size_t>(member)]] = true;
    }
    return flags;
}

std::shared_ptr<const PatternSet> PatternSet::shared(const QStringList& patterns, const PatternLimits& limits)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const PatternSet>> sets;
    constexpr size_t kSetsKept = 16;
    const std::string key = setKey(patterns, limits);
    {
        const std::lock_guard lock(mutex);
        if (const auto found = sets.find(key); found != sets.end()) {
            return found->second;
        }
    }
    auto set = std::make_shared<const PatternSet>(patterns, limits);
    const std::lock_guard lock(mutex);
    if (sets.size() >= kSetsKept) {
        sets.clear();
    }
    return sets.emplace(key, std::move(set)).first->second;
}

Result<PatternMatches> PatternSearch::searchFile(const QString& path,
                                                 const QString& pattern,
                                                 qsizetype outputLimit,
                                                 const PatternLimits& limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(LinkErrc::FileRead, msg::fileRead(path, file.errorString()));
    }
    return searchPieces(pattern, outputLimit, limits, kOverlapBytes, [&]() -> Result<QByteArray> {
        QByteArray piece(kChunkBytes, Qt::Uninitialized);
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0) {
            return fail(LinkErrc::FileRead, msg::fileRead(path, file.errorString()));
        }
        piece.truncate(read);
        return piece;
    });
}

Result<PatternMatches> PatternSearch::searchUtf8(std::string_view utf8,
                                                 const QString& pattern,
                                                 qsizetype outputLimit,
                                                 const PatternLimits& limits)
{
    const Result<CompiledPattern> compiled = patternCache().get(pattern.toUtf8().toStdString(), limits);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }
    MatchCollector collector(outputLimit);
    const re2::RE2& expression = (*compiled)->expression;
    const re2::StringPiece text(utf8.data(), utf8.size());
    // Every match in [from, to); the whole text stays the context of \b, ^ and $.
    const auto searchRange = [&](size_t from, size_t to) {
        size_t pos = from;
        while (pos <= to) {
            re2::StringPiece match;
            if (!expression.Match(text, pos, to, re2::RE2::UNANCHORED, &match, 1)) {
                break;
            }
            const auto end = static_cast<size_t>(match.data() - utf8.data()) + match.size();
            if (match.empty()) {
                // Why: an empty match counts nothing; step one character to go on.
                pos = nextBoundary(utf8, end);
                continue;
            }
            collector.add(std::string_view(match.data(), match.size()));
            pos = end;
        }
    };
    if (const std::optional<detail::MatchBounds>& bounds = (*compiled)->bounds) {
        // Why: a match lies whole inside one window, and a window holds nothing of another
        // match, so searching the windows in order finds what one search of the text finds.
        detail::forEachWindow(utf8, *bounds, searchRange);
    } else {
        searchRange(0, utf8.size());
    }
    return collector.take();
}

Result<PatternMatches> PatternSearch::searchText(const QByteArray& text,
                                                 const QString& pattern,
                                                 qsizetype outputLimit,
                                                 const PatternLimits& limits,
                                                 qsizetype chunkBytes,
                                                 qsizetype overlapBytes)
{
    qsizetype offset = 0;
    const qsizetype step = std::max<qsizetype>(chunkBytes, 1);
    return searchPieces(pattern, outputLimit, limits, overlapBytes, [&]() -> Result<QByteArray> {
        QByteArray piece = text.mid(offset, step);
        offset += piece.size();
        return piece;
    });
}

}  // namespace vlt::link
