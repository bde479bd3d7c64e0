#pragma once

#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>

namespace vlt::platform::detail {

// The keys and string values under one root key. Key paths are "\"-separated and, like value
// names, compared upper-cased; both keep the spelling they were created with. The empty path is
// the root key itself, which always exists. A key implies its parent keys.
class RegistryHive
{
public:
    [[nodiscard]] bool keyExists(const QString& keyPath) const;
    [[nodiscard]] std::optional<QString> readValue(const QString& keyPath, const QString& valueName) const;
    bool writeValue(const QString& keyPath, const QString& valueName, const QString& value, bool createKey);
    bool deleteKey(const QString& keyPath);
    bool deleteValue(const QString& keyPath, const QString& valueName);

    // The hive as a JSON document.
    [[nodiscard]] QByteArray toJson() const;
    // The hive a JSON document describes; nullopt when the text is not such a document.
    [[nodiscard]] static std::optional<RegistryHive> fromJson(const QByteArray& json);

private:
    struct Value
    {
        QString name;
        QString data;
    };

    struct Key
    {
        QString path;
        QMap<QString, Value> values;  // by upper-cased name
    };

    Key* findKey(const QString& keyPath);
    [[nodiscard]] const Key* findKey(const QString& keyPath) const;
    // The key and every missing parent; nullptr for a malformed path.
    Key* createKey(const QString& keyPath);

    QMap<QString, Key> m_keys;  // by upper-cased path; the root key "" only once it has values
};

}  // namespace vlt::platform::detail
