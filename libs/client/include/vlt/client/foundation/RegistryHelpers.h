#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "vlt/platform/RegistryStore.h"

namespace vlt::client {

// Reads a string value. nullopt when the key does not exist or, with `encrypted` set, when the
// stored text cannot be decrypted with `dataKey`; an absent value reads as an empty text.
[[nodiscard]] std::optional<QString> RegReadValue(const platform::RegistryStore& store,
                                                  platform::RootKey root,
                                                  const QString& keyPath,
                                                  const QString& valueName,
                                                  bool encrypted = false,
                                                  const QByteArray& dataKey = {});

// Writes a string value, encrypted with `dataKey` when `encrypted` is set; creates the key only
// when `createKey` is set. False when the key cannot be opened or the value cannot be encrypted or
// written.
bool RegWriteValue(platform::RegistryStore& store,
                   platform::RootKey root,
                   const QString& keyPath,
                   const QString& valueName,
                   bool encrypted,
                   bool createKey,
                   const QString& value,
                   const QByteArray& dataKey = {});

// Deletes the key with its values and subkeys; false when it did not exist or cannot be deleted.
bool RegDeleteKey(platform::RegistryStore& store, platform::RootKey root, const QString& keyPath);

// Deletes one value when its key exists; does nothing otherwise.
void RegDeleteValue(platform::RegistryStore& store,
                    platform::RootKey root,
                    const QString& keyPath,
                    const QString& valueName);

}  // namespace vlt::client
