#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "vlt/link/LinkError.h"

namespace vlt::link {

// Limits of the pattern search. Patterns come from the server and are not trusted.
struct PatternLimits
{
    qsizetype maxPatternBytes = 4096;   // UTF-8 length of a pattern
    int maxProgramSize = 20000;         // RE2 program size of a compiled pattern
    qint64 maxCompileMemory = 8 << 20;  // RE2 memory budget of one pattern, in bytes
};

// Outcome of a search: every match counted, and the matches that fit the output as CP949 lines.
struct PatternMatches
{
    qint64 count = 0;  // all non-empty matches in the text
    QByteArray lines;  // whole lines "match\n" in text order, as many as fit the output limit
    bool cut = false;  // true when some matches did not fit in `lines`
};

// Searches CP949 text files with RE2 patterns (UTF-8 semantics, linear time). Compiled patterns
// are kept in a bounded cache shared by every thread.
class PatternSearch
{
public:
    // Size of the raw chunks read from a file, and the overlap kept between the texts searched.
    static constexpr qsizetype kChunkBytes = 1 << 20;
    static constexpr qsizetype kOverlapBytes = 4096;
    // Compiled patterns kept; the cache starts afresh when full.
    static constexpr int kCacheCapacity = 128;

    // Searches the CP949 text file at `path` for `pattern` (UTF-16) and returns the match count
    // and the matches that fit in `outputLimit` bytes. Fails on a pattern RE2 rejects or that
    // exceeds the limits, and on an unreadable file.
    [[nodiscard]] static Result<PatternMatches>
    searchFile(const QString& path, const QString& pattern, qsizetype outputLimit, const PatternLimits& limits = {});

    // Searches text already decoded to UTF-8 (vlt::ansi::toUtf8 of the CP949 text) in one piece:
    // a text searched for many patterns is decoded once. Same results as searchFile.
    [[nodiscard]] static Result<PatternMatches>
    searchUtf8(std::string_view utf8, const QString& pattern, qsizetype outputLimit, const PatternLimits& limits = {});

    // As searchFile, on CP949 `text` held in memory, read in pieces of `chunkBytes` with
    // `overlapBytes` kept between them (tests use small ones to split matches across pieces).
    [[nodiscard]] static Result<PatternMatches> searchText(const QByteArray& text,
                                                           const QString& pattern,
                                                           qsizetype outputLimit,
                                                           const PatternLimits& limits = {},
                                                           qsizetype chunkBytes = kChunkBytes,
                                                           qsizetype overlapBytes = kOverlapBytes);
};

// The patterns of one test in one RE2 set: a single pass over a text tells which of them cannot
// match anywhere in it, so that only the others need their own search. A pattern the set leaves
// out finds nothing in that text; the others may or may not.
class PatternSet
{
public:
    // Compiles `patterns` (UTF-16) under `limits`. Patterns that searchUtf8 would refuse are left
    // out of the set and always reported as candidates, so that their search reports the refusal.
    explicit PatternSet(const QStringList& patterns, const PatternLimits& limits = {});
    ~PatternSet();
    PatternSet(const PatternSet&) = delete;
    PatternSet& operator=(const PatternSet&) = delete;
    PatternSet(PatternSet&&) = delete;
    PatternSet& operator=(PatternSet&&) = delete;

    // One flag per pattern, in the order given: false only when the pattern matches nowhere in
    // `utf8`. Every flag is true when the set could not be built or ran out of memory on the text.
    [[nodiscard]] std::vector<bool> candidates(std::string_view utf8) const;

    // The set of `patterns`, compiled once and shared: the same list (a scan's pattern lines)
    // gets the same set. The cache is bounded like that of the single patterns.
    [[nodiscard]] static std::shared_ptr<const PatternSet> shared(const QStringList& patterns,
                                                                  const PatternLimits& limits = {});

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
    size_t m_patterns = 0;
};

}  // namespace vlt::link
