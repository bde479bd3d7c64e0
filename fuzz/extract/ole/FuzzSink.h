#pragma once

#include <cstdlib>

#include <QBuffer>

#include "ole/OleText.h"

// A small capped sink for the stream parsers; aborts when the cap does not hold.
class FuzzSink
{
public:
    FuzzSink() { m_out.open(QIODevice::WriteOnly); }

    vlt::extract::ole::TextBuffer& text() { return m_text; }

    void check()
    {
        (void)m_text.finish();
        if (m_sink.written() > kCap || m_sink.written() != m_out.data().size()) {
            std::abort();
        }
    }

private:
    static constexpr qint64 kCap = 4096;
    QBuffer m_out;
    vlt::extract::TextSink m_sink{m_out, kCap};
    vlt::extract::ole::TextBuffer m_text{m_sink};
};
