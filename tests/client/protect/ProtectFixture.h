/*
 * Gives the protection tests a scratch folder of their own, small helpers to write and read files
 * in it, and a ready-made configuration. A test usually takes config(), changes what it needs and
 * passes it to protection(), then checks the disk with readAll() and entries(). Step hooks are
 * shared by the whole process, so they are cleared both before and after each test.
 */
#pragma once

#include <cstdlib>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProtectInternals.h"
#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/client/protect/FileProtection.h"
#include "vlt/core/TraceLog.h"
#include "vlt/link/LinkState.h"

namespace vlt::client::testing {

inline QByteArray randomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        // bounded(256) gives 0 to 255, so every byte value can occur. The content differs from run
        // to run.
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return data;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The placeholder keeps a missing file from passing as an empty one when a test compares
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// Takes every write permission away (this program's "read-only" flag).
inline bool setReadOnlyForTest(const QString& path)
{
    return QFile::setPermissions(
        path, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// A scratch folder with a source folder, a kept-files folder and a private folder, the user's
// data folder (where the modules keep their keys) pointed into it.
class ProtectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ::setenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))).constData(), 1);
        // The private folder is not created here; config() only names it.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("found")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("EnSave")));
        m_link.setDataKey("test-deployment-key-0123456789");
        protect::testHooks() = {};
    }

    // A hook may refer to locals of the test that set it, so it must not outlive that test.
    void TearDown() override { protect::testHooks() = {}; }

    [[nodiscard]] QString found(const QString& name) const { return m_dir.filePath(QStringLiteral("found/") + name); }

    [[nodiscard]] QString kept(const QString& name) const { return m_dir.filePath(QStringLiteral("EnSave/") + name); }

    [[nodiscard]] QString privateFolder() const { return m_dir.filePath(QStringLiteral("private")) + u'/'; }

    // An empty module name stands for the module beside the program, so pass QString() to test
    // that choice.
    [[nodiscard]] ProtectionConfig config(const QString& kind,
                                          const QString& module = QStringLiteral(VLT_HOSTINFO_MODULE)) const
    {
        ProtectionConfig config;
        config.enDeKind = kind;
        config.encryptFilePathCheck = QStringLiteral("1");
        config.encryptFolder = m_dir.filePath(QStringLiteral("EnSave")) + u'/';
        config.privateFolder = privateFolder();
        config.caption = QStringLiteral("Veltrana");
        config.hostInfoModule = module;
        return config;
    }

    [[nodiscard]] FileProtection protection(const ProtectionConfig& config)
    {
        // Every object made within one test gets the same link state, prompt and trace log, so the
        // boxes of several objects add up in m_prompt.
        return FileProtection(config, m_link, m_prompt, m_trace);
    }

    // Names in `folder`, sorted.
    [[nodiscard]] QStringList entries(const QString& folder) const
    {
        // Hidden entries are listed too, so leftover dot files cannot go unnoticed. A folder that
        // does not exist gives an empty list, just like an empty one.
        return QDir(m_dir.filePath(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Declared first and so destroyed last: the folder is removed only after the other members are
    // gone.
    QTemporaryDir m_dir;
    link::LinkState m_link;
    ScriptedPrompt m_prompt;
    TraceLog m_trace{QDir::tempPath()};
};

}  // namespace vlt::client::testing
