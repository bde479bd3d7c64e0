#include "vlt/client/foundation/RegistryHelpers.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;
using vlt::platform::RootKey;

// Keys and values in a map, key paths compared without regard to case.
class FakeRegistry final : public vlt::platform::RegistryStore
{
public:
    bool keyExists(RootKey root, const QString& keyPath) const override { return m_keys.contains(id(root, keyPath)); }

    std::optional<QString> readValue(RootKey root, const QString& keyPath, const QString& valueName) const override
    {
        const auto key = m_keys.constFind(id(root, keyPath));
        if (key == m_keys.cend()) {
            return std::nullopt;
        }
        return key->value(valueName);
    }

    bool writeValue(
        RootKey root, const QString& keyPath, const QString& valueName, const QString& value, bool createKey) override
    {
        if (!createKey && !keyExists(root, keyPath)) {
            return false;
        }
        m_keys[id(root, keyPath)].insert(valueName, value);
        return true;
    }

    bool deleteKey(RootKey root, const QString& keyPath) override { return m_keys.remove(id(root, keyPath)) > 0; }

    bool deleteValue(RootKey root, const QString& keyPath, const QString& valueName) override
    {
        const auto key = m_keys.find(id(root, keyPath));
        return key != m_keys.end() && key->remove(valueName) > 0;
    }

private:
    static QString id(RootKey root, const QString& keyPath)
    {
        return QString::number(static_cast<int>(root)) + u':' + keyPath.toLower();
    }

    QMap<QString, QMap<QString, QString>> m_keys;
};

const QString kKey = u"Software\\tessaly\\Veltrana"_s;
const QByteArray kDataKey = "test-only data key";

TEST(RegistryHelpers, ReadsWritesAndDeletesPlainValues)
{
    FakeRegistry store;
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), std::nullopt);
    EXPECT_FALSE(RegWriteValue(store, RootKey::CurrentUser, kKey, u"Run"_s, false, false, u"x"_s));
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, kKey));

    EXPECT_TRUE(RegWriteValue(store, RootKey::CurrentUser, kKey, u"Run"_s, false, true, u"/opt/실행"_s));
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), u"/opt/실행"_s);
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Absent"_s), QString());
    EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Run"_s), std::nullopt);

    RegDeleteValue(store, RootKey::CurrentUser, kKey, u"Run"_s);
    RegDeleteValue(store, RootKey::CurrentUser, u"Software\\missing"_s, u"Run"_s);
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), QString());
    EXPECT_TRUE(RegDeleteKey(store, RootKey::CurrentUser, kKey));
    EXPECT_FALSE(RegDeleteKey(store, RootKey::CurrentUser, kKey));
}

TEST(RegistryHelpers, EncryptedValuesNeedTheirKey)
{
    FakeRegistry store;
    for (const QString& plain : {u"비밀 값 똠"_s, u"x"_s, QString()}) {
        SCOPED_TRACE(plain.toStdString());
        ASSERT_TRUE(RegWriteValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, true, plain, kDataKey));
        const auto stored = store.readValue(RootKey::LocalMachine, kKey, u"Secret"_s);
        ASSERT_TRUE(stored.has_value());
        EXPECT_NE(*stored, plain);
        EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, kDataKey), plain);
        if (!plain.isEmpty()) {
            EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, "another key"), std::nullopt);
        }
    }
    ASSERT_TRUE(store.writeValue(RootKey::LocalMachine, kKey, u"Damaged"_s, u"not encrypted text"_s, false));
    EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Damaged"_s, true, kDataKey), std::nullopt);
}

}  // namespace
