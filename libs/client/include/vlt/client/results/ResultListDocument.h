#pragma once

#include <vector>

#include <QAnyStringView>
#include <QDomDocument>
#include <QString>

#include "vlt/link/ResultListSchema.h"

namespace vlt::client {

// Child elements of a result record, as the link module writes them.
namespace result_field {
inline constexpr QLatin1StringView FileName = link::resultlist::kFileName;
inline constexpr QLatin1StringView FileState = link::resultlist::kFileState;
inline constexpr QLatin1StringView FileType = link::resultlist::kFileType;
inline constexpr QLatin1StringView SearchCount = link::resultlist::kSearchCount;
inline constexpr QLatin1StringView SearchSeq = link::resultlist::kSearchSeq;
inline constexpr QLatin1StringView CompanyId = link::resultlist::kCompanyId;
inline constexpr QLatin1StringView UserId = link::resultlist::kUserId;
inline constexpr QLatin1StringView SearchPath = link::resultlist::kSearchPath;
inline constexpr QLatin1StringView ResultFile = link::resultlist::kResultFile;
inline constexpr QLatin1StringView EncryptFile = link::resultlist::kEncryptFile;
inline constexpr QLatin1StringView Result = link::resultlist::kResult;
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
    [[nodiscard]] QString nodeValue(int index, QAnyStringView name) const;
    [[nodiscard]] bool hasNode(int index, QAnyStringView name) const;
    // Appends an empty child `name` to the record when it has none, and saves.
    bool insertNode(int index, QAnyStringView name);
    // Sets the text of the record's child `name` (which must exist) and saves.
    bool setNodeValue(int index, QAnyStringView name, const QString& value);

private:
    [[nodiscard]] QDomElement record(int index) const;
    bool save();

    QString m_path;
    QDomDocument m_document;
    // The root's children in document order, so that a record is found without a walk.
    std::vector<QDomElement> m_records;
};

}  // namespace vlt::client
