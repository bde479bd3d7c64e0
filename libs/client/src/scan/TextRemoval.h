#pragma once

#include <QByteArray>
#include <QList>

namespace vlt::client::pipeline {

// The UTF-8 form of a CP949 working text from which detections are taken out, brought up to
// date only when a search asks for it: by taking the same values out of it where that provably
// gives the decoded text of what is left, by decoding the text again where not.
class DecodedText
{
public:
    explicit DecodedText(const QByteArray& text);
    ~DecodedText();
    DecodedText(const DecodedText&) = delete;
    DecodedText& operator=(const DecodedText&) = delete;

    // Takes every occurrence of each of `hits`, in this order, out of `text`.
    void remove(QByteArray& text, const QList<QByteArray>& hits);
    // The UTF-8 form of `text` as it is now.
    const QByteArray& current(const QByteArray& text);

    // How often the text was decoded, the first time included.
    int decodes() const { return m_decodes; }

private:
    QByteArray m_utf8;
    QList<QByteArray> m_pending;  // UTF-8 forms taken out of the text, not yet out of m_utf8
    bool m_stale = false;         // m_utf8 must be decoded again
    int m_decodes = 1;
};

}  // namespace vlt::client::pipeline
