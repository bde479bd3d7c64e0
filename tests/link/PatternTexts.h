#pragma once

#include <iterator>
#include <random>
#include <span>
#include <string>

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// Expressions and texts shared by the tests of the pattern searches.
namespace vlt::link::testing {

// The expressions of the default pattern list, in its order.
inline QStringList defaultExpressions()
{
    QStringList expressions;
    QFile file(QStringLiteral(VLT_DEPLOY_DIR "/PatternList.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << VLT_DEPLOY_DIR "/PatternList.txt";
        return expressions;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(u';');
        if (fields.size() > 3) {
            expressions.append(fields[3]);
        }
    }
    return expressions;
}

// Random text of `pieces` parts: a run of 1 to 20 digits one time in three, else one of `kinds`.
inline std::string randomText(std::mt19937& random, int pieces, std::span<const char* const> kinds)
{
    std::string text;
    for (int i = 0; i < pieces; ++i) {
        if (random() % 3 == 0) {
            const int digits = 1 + static_cast<int>(random() % 20);
            for (int d = 0; d < digits; ++d) {
                text += static_cast<char>('0' + random() % 10);
            }
        } else {
            text += kinds[random() % kinds.size()];
        }
    }
    return text;
}

// Calls `check(text, what)` on `rounds` texts from `make`; stops at the first failure and shows
// that text.
template <typename Make, typename Check> void forRandomTexts(int rounds, Make make, Check check)
{
    for (int round = 0; round < rounds; ++round) {
        const std::string text = make();
        check(text, "random text " + std::to_string(round));
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "text: " << text;
            return;
        }
    }
}

// The text of a small corpus made by bench/gen_text_corpus.py (every written form planted, and
// the look-alikes to reject), in UTF-8.
inline QByteArray corpusSample()
{
    QFile file(QStringLiteral(VLT_TEST_DATA_DIR "/corpus_sample.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << VLT_TEST_DATA_DIR "/corpus_sample.txt";
    }
    return file.readAll();
}

}  // namespace vlt::link::testing
