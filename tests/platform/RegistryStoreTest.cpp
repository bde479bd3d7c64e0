/*
 * Checks one set of registry rules on both the in-memory and the file-backed store, then what is
 * special to each. The contract tests get their store from a StoreKind factory, so a rule written
 * once runs against both kinds. The FileRegistryStoreTest cases look at the JSON files directly:
 * spelling, permissions, damaged content, unwritable places and how the default paths are chosen.
 * Each fixture has its own temporary folder, so tests share no stored data.
 */
#include <functional>
#include <memory>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vlt/platform/FileRegistryStore.h>
#include <vlt/platform/MemoryRegistryStore.h>
#include <vlt/platform/SpecialFolders.h>

#include "TestSupport.h"

namespace vlt::platform {
namespace {

using namespace Qt::StringLiterals;
using test::ScopedEnv;

constexpr auto HKCU = RootKey::CurrentUser;
constexpr auto HKLM = RootKey::LocalMachine;
const QString kKey = u"Software\\Tessaly\\Veltrana"_s;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A fatal assertion leaves only this helper; the calling test records the failure but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using StoreFactory = std::function<std::unique_ptr<RegistryStore>(const QString& folder)>;

// One test parameter: the label used in test names and a factory that builds the store, given a
// folder it may put files in.
struct StoreKind
{
    const char* name;
    StoreFactory make;
};

// Google Test finds this by argument-dependent lookup and prints the label in messages instead of
// the raw bytes of the struct.
void PrintTo(const StoreKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// The rules every store follows, checked on the fake and on the files alike.
class RegistryStoreContract : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override { m_store = GetParam().make(m_temp.path()); }

    // Declared before the store so that it is destroyed after it; the folder outlasts the store
    // that uses it.
    QTemporaryDir m_temp;
    std::unique_ptr<RegistryStore> m_store;
};

TEST_P(RegistryStoreContract, WritingNeedsTheKeyUnlessAskedToCreateIt)
{
    RegistryStore& store = *m_store;
    // A refused write must not leave the key behind either, which the next check confirms.
    EXPECT_FALSE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, false));
    EXPECT_FALSE(store.keyExists(HKCU, kKey));

    EXPECT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // Creating a key creates its parents as well, so both shorter paths now exist.
    EXPECT_TRUE(store.keyExists(HKCU, u"Software"_s));
    EXPECT_TRUE(store.keyExists(HKCU, u"Software\\Tessaly"_s));
    EXPECT_TRUE(store.writeValue(HKCU, kKey, u"Other"_s, u"x"_s, false));
    // The doubled backslash leaves an empty part in the middle of the path, and such a path is
    // refused even when creation is allowed.
    EXPECT_FALSE(store.writeValue(HKCU, u"Software\\\\Tessaly"_s, u"Other"_s, u"x"_s, true));
}

TEST_P(RegistryStoreContract, KeyPathsAndValueNamesIgnoreLetterCase)
{
    RegistryStore& store = *m_store;
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"첫 값"_s, true));
    // The trailing backslash is ignored along with the letter case.
    EXPECT_EQ(store.readValue(HKCU, u"SOFTWARE\\tessaly\\VELTRANA\\"_s, u"runpath"_s), u"첫 값"_s);
    ASSERT_TRUE(store.writeValue(HKCU, u"software\\TESSALY\\veltrana"_s, u"RUNPATH"_s, u"둘째"_s, false));
    EXPECT_EQ(store.readValue(HKCU, kKey, u"RunPath"_s), u"둘째"_s);
}

TEST_P(RegistryStoreContract, MissingKeyAndMissingValueReadDifferently)
{
    RegistryStore& store = *m_store;
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // A missing key gives nullopt, while a missing value in an existing key gives an empty string;
    // callers can tell the two apart.
    EXPECT_EQ(store.readValue(HKCU, u"Software\\Nobody"_s, u"RunPath"_s), std::nullopt);
    const auto absent = store.readValue(HKCU, kKey, u"Absent"_s);
    ASSERT_TRUE(absent.has_value());
    EXPECT_TRUE(absent->isEmpty());
}

TEST_P(RegistryStoreContract, DeletingAKeyTakesItsSubkeysButNotItsNamesakes)
{
    RegistryStore& store = *m_store;
    // The last three names start with the same text as A\B without being below it. In plain
    // character order they also sort between A\B and A\B\C\D, since space, '-' and 'C' come before
    // the backslash, so a delete that stopped at the first name that doesn't match would miss the
    // subkey.
    for (const QString& key : {u"A\\B"_s, u"A\\B\\C\\D"_s, u"A\\BC"_s, u"A\\B C"_s, u"A\\B-"_s}) {
        ASSERT_TRUE(store.writeValue(HKCU, key, u"v"_s, key, true));
    }
    EXPECT_TRUE(store.deleteKey(HKCU, u"a\\b"_s));
    EXPECT_FALSE(store.keyExists(HKCU, u"A\\B"_s));
    EXPECT_FALSE(store.keyExists(HKCU, u"A\\B\\C"_s));
    EXPECT_FALSE(store.keyExists(HKCU, u"A\\B\\C\\D"_s));
    // A was never written itself; it came into being as a parent and must outlive the loss of a
    // child.
    for (const QString& key : {u"A"_s, u"A\\BC"_s, u"A\\B C"_s, u"A\\B-"_s}) {
        EXPECT_TRUE(store.keyExists(HKCU, key)) << key.toStdString();
    }
    EXPECT_EQ(store.readValue(HKCU, u"A\\BC"_s, u"v"_s), u"A\\BC"_s);
    // The key is already gone, and deleting nothing counts as failure.
    EXPECT_FALSE(store.deleteKey(HKCU, u"A\\B"_s));
    // An empty path would mean the whole root key, so it is refused.
    EXPECT_FALSE(store.deleteKey(HKCU, u""_s));
}

TEST_P(RegistryStoreContract, DeletingAValueNeedsKeyAndValue)
{
    RegistryStore& store = *m_store;
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    EXPECT_FALSE(store.deleteValue(HKCU, u"Software\\Nobody"_s, u"RunPath"_s));
    EXPECT_FALSE(store.deleteValue(HKCU, kKey, u"Absent"_s));
    EXPECT_TRUE(store.deleteValue(HKCU, kKey, u"RUNPATH"_s));
    // Losing its last value does not remove the key: the read gives an empty string, not nullopt.
    EXPECT_EQ(store.readValue(HKCU, kKey, u"RunPath"_s), u""_s);
    EXPECT_TRUE(store.keyExists(HKCU, kKey));
}

TEST_P(RegistryStoreContract, RootKeysAreSeparate)
{
    RegistryStore& store = *m_store;
    ASSERT_TRUE(store.writeValue(HKLM, kKey, u"Install"_s, u"machine"_s, true));
    EXPECT_FALSE(store.keyExists(HKCU, kKey));
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"Install"_s, u"user"_s, true));
    // The later write to the same path and name under the other root must not show here.
    EXPECT_EQ(store.readValue(HKLM, kKey, u"Install"_s), u"machine"_s);
}

// Runs every contract test once per store, so a new kind of store only needs another StoreKind
// here to be held to the same rules.
INSTANTIATE_TEST_SUITE_P(Stores,
                         RegistryStoreContract,
                         ::testing::Values(StoreKind{"Memory",
                                                     [](const QString&) {
                                                         return std::make_unique<MemoryRegistryStore>();
                                                     }},
                                           StoreKind{"File",
                                                     [](const QString& folder) {
                                                         // Neither the user nor the machine folder exists
                                                         // yet; the first successful write has to create
                                                         // them.
                                                         return std::make_unique<FileRegistryStore>(
                                                             folder + u"/user/hkcu.json"_s,
                                                             folder + u"/machine/hklm.json"_s);
                                                     }}),
                         [](const ::testing::TestParamInfo<StoreKind>& param) {
                             // The label becomes the end of the test name, as in
                             // Stores/RegistryStoreContract.RootKeysAreSeparate/Memory, so it may
                             // hold only letters, digits and underscores and must be unique.
                             return std::string(param.param.name);
                         });

TEST(MemoryRegistryStore, ReadOnlyStoreRefusesChanges)
{
    MemoryRegistryStore store;
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // Written before the switch, so there is something that each refused change could have
    // damaged.
    store.setWritable(false);
    EXPECT_FALSE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/b"_s, true));
    EXPECT_FALSE(store.deleteValue(HKCU, kKey, u"RunPath"_s));
    EXPECT_FALSE(store.deleteKey(HKCU, kKey));
    EXPECT_EQ(store.readValue(HKCU, kKey, u"RunPath"_s), u"/opt/a"_s);
}

class FileRegistryStoreTest : public ::testing::Test
{
protected:
    // The folders in between are not created by the fixture; a test that writes the file by hand
    // must make them first.
    QString userFile() const { return m_temp.path() + u"/config/veltrana/registry-hkcu.json"_s; }

    QString machineFile() const { return m_temp.path() + u"/drive/registry-hklm.json"_s; }

    QTemporaryDir m_temp;
};

TEST_F(FileRegistryStoreTest, TwoStoresOnTheSameFilesSeeEachOthersChanges)
{
    FileRegistryStore first(userFile(), machineFile());
    // Both stores exist before the first write, so a store that read its file only on construction
    // would fail here.
    FileRegistryStore second(userFile(), machineFile());
    ASSERT_TRUE(first.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    EXPECT_EQ(second.readValue(HKCU, kKey, u"RunPath"_s), u"/opt/a"_s);
    ASSERT_TRUE(second.deleteKey(HKCU, u"Software\\Tessaly"_s));
    EXPECT_FALSE(first.keyExists(HKCU, kKey));
}

TEST_F(FileRegistryStoreTest, FilesKeepSpellingAndUserFileIsPrivate)
{
    FileRegistryStore store(userFile(), machineFile());
    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // The upper-case path finds the existing key, so creation isn't needed; the value changes but
    // key and value name keep the spelling of the first write.
    ASSERT_TRUE(store.writeValue(HKCU, kKey.toUpper(), u"RUNPATH"_s, u"/opt/b"_s, false));
    ASSERT_TRUE(store.writeValue(HKLM, kKey, u"Install"_s, u"/opt"_s, true));

    const QByteArray text = readAll(userFile());
    // JSON escapes each backslash, so the raw string holds two where the key path has one.
    EXPECT_TRUE(text.contains(R"("Software\\Tessaly\\Veltrana")")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("RunPath": "/opt/b")")) << text.toStdString();
    // User data is for the owner alone, file and folder alike, while the machine file may be read
    // by everyone.
    EXPECT_EQ(test::modeOf(userFile()), 0600);
    EXPECT_EQ(test::modeOf(m_temp.path() + u"/config/veltrana"_s), 0700);
    EXPECT_EQ(test::modeOf(machineFile()), 0644);
}

TEST_F(FileRegistryStoreTest, CorruptFileReadsEmptyAndIsKeptAsideOnWrite)
{
    // Cut off inside a string, so it can't be parsed as JSON.
    const QByteArray damaged = "{\"format\": \"veltrana-registry\", \"keys\": {\"Software";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userFile()).path()));
    writeAll(userFile(), damaged);

    FileRegistryStore store(userFile(), machineFile());
    EXPECT_FALSE(store.keyExists(HKCU, u"Software"_s));
    EXPECT_EQ(store.readValue(HKCU, u"Software"_s, u"x"_s), std::nullopt);
    // Damaged content counts as an empty store, so there is no such key to delete and nothing is
    // written.
    EXPECT_FALSE(store.deleteKey(HKCU, u"Software"_s));
    EXPECT_EQ(readAll(userFile()), damaged) << "a failed change must leave the file alone";

    ASSERT_TRUE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // The successful write starts a fresh file, and the damaged bytes survive unchanged beside it.
    EXPECT_EQ(readAll(userFile() + u".corrupt"_s), damaged);
    EXPECT_EQ(store.readValue(HKCU, kKey, u"RunPath"_s), u"/opt/a"_s);
    EXPECT_EQ(test::modeOf(userFile()), 0600);
}

TEST_F(FileRegistryStoreTest, UnwritableLocationFailsTheChange)
{
    // A plain file in place of the parent folder blocks the write even for root, whom permission
    // bits would not stop.
    writeAll(m_temp.path() + u"/blocker"_s, "a file where a folder should be");
    FileRegistryStore store(m_temp.path() + u"/blocker/hkcu.json"_s, machineFile());
    EXPECT_FALSE(store.writeValue(HKCU, kKey, u"RunPath"_s, u"/opt/a"_s, true));
    // The failed write must not leave the value visible in memory.
    EXPECT_FALSE(store.keyExists(HKCU, kKey));
}

TEST_F(FileRegistryStoreTest, DefaultFilesFollowOverridesThenXdgAndDriveRoot)
{
    const ScopedEnv drive("VLT_DRIVE_ROOT", m_temp.path() + u"/drive"_s);
    {
        // One override is unset and the other empty, and both must fall back to the default path.
        const ScopedEnv user("VLT_REGISTRY_HKCU", std::nullopt);
        const ScopedEnv machine("VLT_REGISTRY_HKLM", u""_s);
        // The config folder comes from XDG_CONFIG_HOME, which the test environment points into the
        // sandbox.
        EXPECT_EQ(defaultUserRegistryFile(), test::sandboxFolder() + u"/config/veltrana/registry-hkcu.json"_s);
        EXPECT_EQ(defaultMachineRegistryFile(), m_temp.path() + u"/drive/registry-hklm.json"_s);
    }
    const ScopedEnv user("VLT_REGISTRY_HKCU", userFile());
    const ScopedEnv machine("VLT_REGISTRY_HKLM", machineFile());
    const auto store = defaultRegistryStore();
    EXPECT_EQ(store->filePath(HKCU), userFile());
    EXPECT_EQ(store->filePath(HKLM), machineFile());
}

}  // namespace
}  // namespace vlt::platform
