/*
 * Keeps an in-memory tree of registry keys as one flat sorted map and converts it to and from
 * JSON. The public calls trim and check the path with normalisedPath(), then look it up by its
 * folded form, so a malformed path is treated as a missing key. Writes go through createKey(),
 * which fills in parents, and deleteKey() takes the subkeys along, so an entry is not left without
 * its parents. fromJson() rebuilds a hive through the same createKey() and writeValue() calls, so
 * loaded data obeys the same rules.
 */
#include "RegistryHive.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace vlt::platform::detail {

using namespace Qt::StringLiterals;

namespace {

constexpr QChar kSeparator = u'\\';
const auto kFormatField = u"format"_s;
const auto kFormatName = u"veltrana-registry"_s;
const auto kVersionField = u"version"_s;
constexpr int kVersion = 1;
const auto kKeysField = u"keys"_s;

// The path without surrounding separators; nullopt when a part between separators is empty.
std::optional<QString> normalisedPath(const QString& keyPath)
{
    // Leading and trailing separators are dropped one by one, so "\A\B\" becomes "A\B" and a path
    // made only of separators becomes the empty root path.
    qsizetype begin = 0;
    qsizetype end = keyPath.size();
    while (begin < end && keyPath.at(begin) == kSeparator) {
        ++begin;
    }
    while (end > begin && keyPath.at(end - 1) == kSeparator) {
        --end;
    }
    QString path = keyPath.mid(begin, end - begin);
    // With the ends trimmed, two adjacent separators can only enclose an empty part, as in "A\\B".
    if (path.contains(u"\\\\"_s)) {
        return std::nullopt;
    }
    return path;
}

QString folded(const QString& text)
{
    // QString converts case by the C locale, so a saved hive resolves to the same keys whatever
    // the user's locale is.
    return text.toUpper();
}

}  // namespace

auto RegistryHive::findKey(const QString& keyPath) -> Key*
{
    const auto path = normalisedPath(keyPath);
    if (!path) {
        return nullptr;
    }
    // An existing root key without values has no map entry, so nullptr here does not prove that
    // the key is missing; keyExists() settles that.
    const auto it = m_keys.find(folded(*path));
    return it == m_keys.end() ? nullptr : &it.value();
}

auto RegistryHive::findKey(const QString& keyPath) const -> const Key*
{
    // The non-const lookup inserts nothing, so sharing it leaves the entries as they are.
    return const_cast<RegistryHive*>(this)->findKey(keyPath);
}

auto RegistryHive::createKey(const QString& keyPath) -> Key*
{
    const auto path = normalisedPath(keyPath);
    if (!path) {
        return nullptr;
    }
    // Every prefix that ends before a separator is a parent key; the whole path is the key itself.
    Key* key = nullptr;
    qsizetype cut = 0;
    while (cut >= 0) {
        // For "Software\Vlt\App" the cuts are 8, 12 and -1, giving "Software", "Software\Vlt" and
        // the whole path. The empty path yields -1 at once and creates the root entry.
        cut = path->indexOf(kSeparator, cut + 1);
        const QString prefix = cut < 0 ? *path : path->left(cut);
        auto it = m_keys.find(folded(prefix));
        if (it == m_keys.end()) {
            // Only missing keys are inserted; an existing one keeps its values and its spelling.
            it = m_keys.insert(folded(prefix), Key{prefix, {}});
        }
        key = &it.value();
    }
    return key;
}

bool RegistryHive::keyExists(const QString& keyPath) const
{
    const auto path = normalisedPath(keyPath);
    return path && (path->isEmpty() || m_keys.contains(folded(*path)));
}

std::optional<QString> RegistryHive::readValue(const QString& keyPath, const QString& valueName) const
{
    if (!keyExists(keyPath)) {
        return std::nullopt;
    }
    const Key* key = findKey(keyPath);
    // A missing value reads as an empty string, just like a value stored empty; nullopt is kept
    // for a missing or malformed key.
    return key ? key->values.value(folded(valueName)).data : QString();
}

bool RegistryHive::writeValue(const QString& keyPath, const QString& valueName, const QString& value, bool create)
{
    if (!keyExists(keyPath) && !create) {
        return false;
    }
    // For a key that is already stored this is a plain lookup; for the root it adds the entry on
    // the first write.
    Key* key = createKey(keyPath);
    if (!key) {
        return false;
    }
    auto it = key->values.find(folded(valueName));
    if (it == key->values.end()) {
        key->values.insert(folded(valueName), Value{valueName, value});
    } else {
        it->data = value;  // an existing value keeps the spelling of its name
    }
    return true;
}

bool RegistryHive::deleteKey(const QString& keyPath)
{
    const auto path = normalisedPath(keyPath);
    // The root key cannot be deleted, only its values can.
    if (!path || path->isEmpty() || !m_keys.contains(folded(*path))) {
        return false;
    }
    const QString target = folded(*path);
    // Including the separator keeps siblings: deleting "A" removes "A\B" but not "AB".
    m_keys.remove(target);
    // The subkeys sort together from "<key>\" on (a sibling such as "<key>X" may sort between).
    const QString subkeys = target + kSeparator;
    auto it = m_keys.lowerBound(subkeys);
    while (it != m_keys.end() && it.key().startsWith(subkeys)) {
        it = m_keys.erase(it);
    }
    return true;
}

bool RegistryHive::deleteValue(const QString& keyPath, const QString& valueName)
{
    Key* key = findKey(keyPath);
    // The key stays even when its last value goes.
    return key && key->values.remove(folded(valueName)) > 0;
}

QByteArray RegistryHive::toJson() const
{
    QJsonObject keys;
    for (const Key& key : m_keys) {
        QJsonObject values;
        for (const Value& value : key.values) {
            values.insert(value.name, value.data);
        }
        // A key without values is written as an empty object, so it survives a round trip.
        keys.insert(key.path, values);
    }
    const QJsonObject root{{kFormatField, kFormatName}, {kVersionField, kVersion}, {kKeysField, keys}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<RegistryHive> RegistryHive::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing or non-numeric version reads as 0 and is therefore rejected too.
    if (root.value(kFormatField).toString() != kFormatName || root.value(kVersionField).toInt() != kVersion
        || !root.value(kKeysField).isObject()) {
        return std::nullopt;
    }
    RegistryHive hive;
    const QJsonObject keys = root.value(kKeysField).toObject();
    for (auto keyIt = keys.begin(); keyIt != keys.end(); ++keyIt) {
        if (!keyIt.value().isObject()) {
            return std::nullopt;
        }
        const QJsonObject values = keyIt.value().toObject();
        // Called even when the object holds no values, since the loop below would then never
        // create the key.
        if (!hive.createKey(keyIt.key())) {
            return std::nullopt;
        }
        for (auto valueIt = values.begin(); valueIt != values.end(); ++valueIt) {
            // One bad entry rejects the whole document, so a caller never gets a partly filled
            // hive. Names that differ only in case merge: the first spelling stays and the later
            // data wins.
            if (!valueIt.value().isString()
                || !hive.writeValue(keyIt.key(), valueIt.key(), valueIt.value().toString(), true)) {
                return std::nullopt;
            }
        }
    }
    return hive;
}

}  // namespace vlt::platform::detail
