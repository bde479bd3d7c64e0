#pragma once

#include <QByteArrayView>

#include "OleText.h"

// PowerPoint 97-2003 presentations: the records of the "PowerPoint Document" stream.
namespace vlt::extract::ole::ppt {

// True when the "Current User" stream marks the presentation as encrypted.
[[nodiscard]] bool currentUserEncrypted(QByteArrayView currentUser);

// Walks the records in stream order, into every container, and writes the text atoms (UTF-16
// and 8-bit) and strings, one line each. Locked when an encryption session record is found,
// before anything is written; Malformed when the first record does not fit the stream.
[[nodiscard]] StreamOutcome writePresentationText(QByteArrayView document, TextBuffer& text);

}  // namespace vlt::extract::ole::ppt
