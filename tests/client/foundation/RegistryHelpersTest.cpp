/*
 * Checks how registry values are read, written and deleted through a store that each test creates
 * anew. Plain and encrypted values use the same functions; a flag and a data key select
 * encryption. A read gives nullopt when the key is missing or the text cannot be decrypted, but an
 * empty string when the key exists and the value does not.
 */
#include "vlt/client/foundation/RegistryHelpers.h"

#include <gtest/gtest.h>

#include "vlt/platform/MemoryRegistryStore.h"

namespace {

using namespace Qt::StringLiterals;
using namespace vlt::client;
using vlt::platform::RootKey;

const QString kKey = u"Software\\tessaly\\Veltrana"_s;
const QByteArray kDataKey = "test-only data key"_ba;

TEST(RegistryHelpers, ReadsWritesAndDeletesPlainValues)
{
    vlt::platform::MemoryRegistryStore store;
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), std::nullopt);
    // The second flag allows the key to be created. Without it, writing below a missing key fails
    // and leaves no key behind.
    EXPECT_FALSE(RegWriteValue(store, RootKey::CurrentUser, kKey, u"Run"_s, false, false, u"x"_s));
    EXPECT_FALSE(store.keyExists(RootKey::CurrentUser, kKey));

    EXPECT_TRUE(RegWriteValue(store, RootKey::CurrentUser, kKey, u"Run"_s, false, true, u"/opt/실행"_s));
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), u"/opt/실행"_s);
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Absent"_s), QString());
    EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Run"_s), std::nullopt);

    // A store that refuses writes makes the helper return false.
    store.setWritable(false);
    EXPECT_FALSE(RegWriteValue(store, RootKey::CurrentUser, kKey, u"Run"_s, false, false, u"y"_s));
    store.setWritable(true);

    RegDeleteValue(store, RootKey::CurrentUser, kKey, u"Run"_s);
    // Deleting below a missing key does nothing.
    RegDeleteValue(store, RootKey::CurrentUser, u"Software\\missing"_s, u"Run"_s);
    // The key outlives its last value, hence an empty string and not nullopt.
    EXPECT_EQ(RegReadValue(store, RootKey::CurrentUser, kKey, u"Run"_s), QString());
    EXPECT_TRUE(RegDeleteKey(store, RootKey::CurrentUser, kKey));
    EXPECT_FALSE(RegDeleteKey(store, RootKey::CurrentUser, kKey));
}

TEST(RegistryHelpers, EncryptedValuesNeedTheirKey)
{
    vlt::platform::MemoryRegistryStore store;
    for (const QString& plain : {u"비밀 값 똠"_s, u"x"_s, QString()}) {
        SCOPED_TRACE(plain.toStdString());
        ASSERT_TRUE(RegWriteValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, true, plain, kDataKey));
        const auto stored = store.readValue(RootKey::LocalMachine, kKey, u"Secret"_s);
        ASSERT_TRUE(stored.has_value());
        // The stored text must differ from the plain one, even for an empty value.
        EXPECT_NE(*stored, plain);
        EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, kDataKey), plain);
        if (!plain.isEmpty()) {
            EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Secret"_s, true, "another key"), std::nullopt);
        }
    }
    // This is written directly to the store, past the helper, so the text was never encrypted.
    // Reading it as encrypted must give nullopt and not the raw text.
    ASSERT_TRUE(store.writeValue(RootKey::LocalMachine, kKey, u"Damaged"_s, u"not encrypted text"_s, false));
    EXPECT_EQ(RegReadValue(store, RootKey::LocalMachine, kKey, u"Damaged"_s, true, kDataKey), std::nullopt);
}

}  // namespace
