#pragma once

#include <QList>
#include <QString>

namespace vlt::client {

// The modal boxes the logic shows. The window layer shows real boxes; tests script the answers.
class UserPrompt
{
public:
    virtual ~UserPrompt() = default;
    // A warning box with an OK button.
    virtual void warning(const QString& caption, const QString& text) = 0;
    // A warning box with Yes and No buttons; true for Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
};

// Records every box and answers questions from a queue (No when the queue is empty).
class ScriptedPrompt final : public UserPrompt
{
public:
    struct Shown
    {
        QString caption;
        QString text;
        bool isQuestion = false;
    };

    void setNextAnswer(bool yes) { m_answers.append(yes); }

    void warning(const QString& caption, const QString& text) override { m_shown.append({caption, text, false}); }

    bool question(const QString& caption, const QString& text) override
    {
        m_shown.append({caption, text, true});
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }

    [[nodiscard]] const QList<Shown>& shown() const { return m_shown; }

    [[nodiscard]] QStringList texts() const
    {
        QStringList out;
        for (const auto& s : m_shown) {
            out.append(s.text);
        }
        return out;
    }

private:
    QList<bool> m_answers;
    QList<Shown> m_shown;
};

}  // namespace vlt::client
