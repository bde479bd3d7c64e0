#pragma once

#include <QDomDocument>
#include <QString>

namespace vlt::client {

// Child elements of a result record, as the link module writes them.
namespace result_field {
inline const QString FileName = QStringLiteral("FILE_NAME");
inline const QString FileState = QStringLiteral("FILE_STATE");
inline const QString FileType = QStringLiteral("FILE_TYPE");
inline const QString SearchCount = QStringLiteral("SEARCH_COUNT");
inline const QString SearchSeq = QStringLiteral("SEARCH_SEQ");
inline const QString CompanyId = QStringLiteral("COMPANY_ID");
inline const QString UserId = QStringLiteral("USER_ID");
inline const QString SearchPath = QStringLiteral("SEARCHPATH");
inline const QString ResultFile = QStringLiteral("RESULT_FILE");
inline const QString EncryptFile = QStringLiteral("ENCRYPT_FILE");
inline const QString Result = QStringLiteral("RESULT");
}  // namespace result_field

// The result list of the latest scan: one record per detected file, identified by its position
// among the root's children. Every change is saved to the file at once.
class ResultListDocument
{
public:
    // Loads the file; a missing or unreadable file gives a document without records. True when
    // the file was loaded.
    bool load(const QString& path);

    [[nodiscard]] bool hasRecords() const;
    [[nodiscard]] int recordCount() const;
    // A root attribute (id, date, pattern, total, target); empty when absent.
    [[nodiscard]] QString attribute(const QString& name) const;
    // The XML text of the whole record; empty for a position without a record.
    [[nodiscard]] QString nodeAll(int index) const;
    // The text of the record's child `name`; empty when absent.
    [[nodiscard]] QString nodeValue(int index, const QString& name) const;
    [[nodiscard]] bool hasNode(int index, const QString& name) const;
    // Appends an empty child `name` to the record when it has none, and saves.
    bool insertNode(int index, const QString& name);
    // Sets the text of the record's child `name` (which must exist) and saves.
    bool setNodeValue(int index, const QString& name, const QString& value);

private:
    [[nodiscard]] QDomElement record(int index) const;
    bool save();

    QString m_path;
    QDomDocument m_document;
};

}  // namespace vlt::client
