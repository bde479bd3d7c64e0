/*
 * Reads one narrow form of UPDATE statement into a FileRowUpdate, so callers get checked fields
 * instead of SQL text. The text is first cut into tokens, then Parser walks them in order while
 * assign fills the fields. The accepted shape is UPDATE search_list SET column = value, repeated
 * with commas, then WHERE file_name = 'path' and an optional semicolon. Any departure from it ends
 * in the same refusal.
 */
#include "vlt/link/StoreStatement.h"

#include <vector>

#include "LinkMessages.h"

namespace vlt::link {
namespace {

struct Token
{
    enum class Kind
    {
        Word,    // keyword or column name
        Text,    // string literal, quotes removed
        Number,  // unsigned integer
        Symbol,  // = , ;
    };
    Kind kind;
    QString value;
};

tl::unexpected<LinkFailure> refused()
{
    return fail(LinkErrc::StatementRefused, msg::statementRefused());
}

bool isWordChar(QChar c)
{
    // ASCII only: a letter such as é outside quotes matches no branch of tokenize and refuses the
    // statement.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

Result<std::vector<Token>> tokenize(const QString& text)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'=' || c == u',' || c == u';') {
            tokens.push_back({Token::Kind::Symbol, QString(c)});
            ++i;
        } else if (c == u'\'') {
            QString value;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    return refused();
                }
                if (text[i] == u'\'') {
                    // A doubled quote stands for one quote inside the literal: 'it''s' gives it's.
                    // The bounds test lets a closing quote be the last character.
                    if (i + 1 < text.size() && text[i + 1] == u'\'') {
                        value.append(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.append(text[i++]);
            }
            tokens.push_back({Token::Kind::Text, value});
        } else if (c >= u'0' && c <= u'9') {
            const qsizetype start = i;
            while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
                ++i;
            }
            // A number running into a letter or underscore, such as 12ab, is refused rather than
            // split in two. Digits are tested before words because isWordChar accepts them too.
            if (i < text.size() && isWordChar(text[i])) {
                return refused();
            }
            tokens.push_back({Token::Kind::Number, text.mid(start, i - start)});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < text.size() && isWordChar(text[i])) {
                ++i;
            }
            // Lower case here makes keywords and column names match in any case; quoted text keeps
            // its own.
            tokens.push_back({Token::Kind::Word, text.mid(start, i - start).toLower()});
        } else {
            return refused();
        }
    }
    return tokens;
}

// A cursor over the tokens. word and symbol move on only when they match, so a failed test can be
// used to probe for an optional token, while take consumes a token of any kind.
class Parser
{
public:
    explicit Parser(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {}

    bool word(QStringView expected) { return next(Token::Kind::Word, expected); }

    bool symbol(QStringView expected) { return next(Token::Kind::Symbol, expected); }

    // The pointer stays valid as long as the parser, whose token list never changes after
    // construction.
    const Token* take() { return m_at < m_tokens.size() ? &m_tokens[m_at++] : nullptr; }

    bool atEnd() const { return m_at == m_tokens.size(); }

private:
    bool next(Token::Kind kind, QStringView expected)
    {
        if (m_at < m_tokens.size() && m_tokens[m_at].kind == kind && m_tokens[m_at].value == expected) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::vector<Token> m_tokens;
    size_t m_at = 0;
};

bool isFileState(const QString& value)
{
    return value.size() == 1 && value[0] >= u'0' && value[0] <= u'9';
}

// Assigns `value` to the column `name` of `update`; false for an unknown or repeated column or
// a value of the wrong kind.
bool assign(FileRowUpdate& update, const QString& name, const Token& value)
{
    if (name == u"file_state") {
        // The state may come quoted or bare, so 3 and '3' are equal, but 12 is refused as longer
        // than one digit.
        if (update.fileState || !isFileState(value.value)) {
            return false;
        }
        update.fileState = value.value;
        return true;
    }
    if (value.kind != Token::Kind::Text) {
        return false;
    }
    std::optional<QString>* field = nullptr;
    if (name == u"encrypt_file") {
        field = &update.encryptFile;
    } else if (name == u"search_path") {
        field = &update.searchPath;
    } else if (name == u"result_code") {
        field = &update.resultCode;
    }
    // Null means an unknown column. A column set twice is refused instead of letting the last
    // value win, and an empty text counts as set.
    if (field == nullptr || field->has_value()) {
        return false;
    }
    *field = value.value;
    return true;
}

}  // namespace

Result<FileRowUpdate> parseStoreStatement(const QString& statement)
{
    Result<std::vector<Token>> tokens = tokenize(statement);
    if (!tokens) {
        return tl::unexpected(tokens.error());
    }
    Parser parser(std::move(*tokens));
    if (!parser.word(u"update") || !parser.word(u"search_list") || !parser.word(u"set")) {
        return refused();
    }
    FileRowUpdate update;
    // At least one assignment is needed. After a trailing comma, where is taken as a column name
    // and the missing equals sign refuses the statement.
    do {
        const Token* column = parser.take();
        if (column == nullptr || column->kind != Token::Kind::Word || !parser.symbol(u"=")) {
            return refused();
        }
        const Token* value = parser.take();
        if (value == nullptr || (value->kind != Token::Kind::Text && value->kind != Token::Kind::Number)
            || !assign(update, column->value, *value)) {
            return refused();
        }
    } while (parser.symbol(u","));
    // The condition is mandatory, so an update without a file name never gets through.
    if (!parser.word(u"where") || !parser.word(u"file_name") || !parser.symbol(u"=")) {
        return refused();
    }
    const Token* path = parser.take();
    if (path == nullptr || path->kind != Token::Kind::Text || path->value.isEmpty()) {
        return refused();
    }
    update.fileName = path->value;
    (void)parser.symbol(u";");
    // Leftover tokens, such as a second statement or an AND condition, refuse the whole text.
    if (!parser.atEnd()) {
        return refused();
    }
    return update;
}

}  // namespace vlt::link
