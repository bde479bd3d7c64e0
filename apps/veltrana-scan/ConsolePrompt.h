#pragma once

#include <cstdio>

#include "vlt/client/foundation/UserPrompt.h"

// Boxes of a run without a window: warnings go to standard error, questions are answered No.
class ConsolePrompt final : public vlt::client::UserPrompt
{
public:
    void warning(const QString& caption, const QString& text) override
    {
        (void)std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(QString(text).replace(u'\r', u' ')));
    }

    bool question(const QString& caption, const QString& text) override
    {
        warning(caption, text + QStringLiteral(" [no]"));
        return false;
    }
};
