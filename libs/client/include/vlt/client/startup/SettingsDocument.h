#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace vlt::client {

// One settings document: an XML text with the declaration <?xml version="1.0"?>, the root element
// Info and one child element per key whose text is the value.
class SettingsDocument
{
public:
    // The declaration every settings text must contain, exactly as written here.
    static const QString kDeclaration;
    // The text of a document without keys.
    static const QString kEmptyText;

    // An empty document (Info without keys).
    SettingsDocument();

    // Parses a decrypted settings text. nullopt when it lacks the exact declaration, is not
    // well-formed XML or has no Info root.
    [[nodiscard]] static std::optional<SettingsDocument> parse(const QString& text);
    // Whether the text carries the exact declaration.
    [[nodiscard]] static bool hasDeclaration(const QString& text);

    [[nodiscard]] bool has(const QString& key) const;
    // The key's text; empty when absent.
    [[nodiscard]] QString value(const QString& key) const;
    // Sets the key's text; an absent key is appended as the last child of Info.
    void setValue(const QString& key, const QString& value);

    // The document as text: the declaration, CR LF, then the Info element.
    [[nodiscard]] QString toText() const;

private:
    struct Key
    {
        QString name;
        QString value;
    };

    [[nodiscard]] const Key* find(const QString& name) const;

    QList<Key> m_keys;
};

}  // namespace vlt::client
