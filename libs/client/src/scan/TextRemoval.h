#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace vlt::client::pipeline {

// Removes every occurrence of `needle` from `text`, left to right and without overlaps, as
// QByteArray::replace(needle, {}) does, in one pass; the freed tail is zeroed, since the text
// may hold personal data. With `checkJoins`, returns whether the CP949 text left ends a whole
// character, which the next byte cannot join, at every place an occurrence was taken out; true
// otherwise.
bool removeAll(QByteArray& text, QByteArrayView needle, bool checkJoins = false);

// Removes `hit` from the CP949 working text and, where that provably gives the decoded text of
// what is left, from `utf8`, its UTF-8 form, as well; false when `utf8` must be decoded again.
bool removeInStep(QByteArray& text, QByteArray& utf8, const QByteArray& hit);

}  // namespace vlt::client::pipeline
