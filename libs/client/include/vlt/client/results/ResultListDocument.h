#pragma once

#include <QDomDocument>
#include <QString>

#include "vlt/link/ResultListSchema.h"

namespace vlt::client {

// Child elements of a result record, as the link module writes them.
namespace result_field {
inline const QString FileName{link::resultlist::kFileName};
inline const QString FileState{link::resultlist::kFileState};
inline const QString FileType{link::resultlist::kFileType};
inline const QString SearchCount{link::resultlist::kSearchCount};
inline const QString SearchSeq{link::resultlist::kSearchSeq};
inline const QString CompanyId{link::resultlist::kCompanyId};
inline const QString UserId{link::resultlist::kUserId};
inline const QString SearchPath{link::resultlist::kSearchPath};
inline const QString ResultFile{link::resultlist::kResultFile};
inline const QString EncryptFile{link::resultlist::kEncryptFile};
inline const QString Result{link::resultlist::kResult};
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
