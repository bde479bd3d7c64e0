#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QStringList>

// A compound file read from memory through libgsf, kept out of the header so that only this
// area sees glib.
namespace vlt::extract::ole {

class OleStorage
{
public:
    ~OleStorage();
    OleStorage(const OleStorage&) = delete;
    OleStorage& operator=(const OleStorage&) = delete;
    OleStorage(OleStorage&&) noexcept;
    OleStorage& operator=(OleStorage&&) noexcept;

    // Opens the compound file held in `bytes` (which must outlive the storage); nothing when
    // its header or directory cannot be read.
    [[nodiscard]] static std::optional<OleStorage> open(const QByteArray& bytes);

    // The names of the entries under `storage` ("" is the root; "BodyText" a child storage).
    [[nodiscard]] QStringList names(const QString& storage = {}) const;

    // True when the entry at `path` ("WordDocument", "BodyText/Section0") exists.
    [[nodiscard]] bool has(QStringView path) const;

    // The whole stream at `path`; nothing when it is missing, is a storage, is larger than
    // `maxBytes` or cannot be read.
    [[nodiscard]] std::optional<QByteArray> read(QStringView path, qint64 maxBytes) const;

private:
    struct Handle;
    explicit OleStorage(std::unique_ptr<Handle> handle);

    std::unique_ptr<Handle> m_handle;
};

}  // namespace vlt::extract::ole
