// The server address dialog: its boxes, the message that stays open on a refusal, and the
// show / wait / close sequence after the values were taken.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "vlt/ui/session/TFormServerInfo.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// Holds a shown dialog whose confirm hook appends each host and port pair to calls and answers
// with the current outcome. The hook reads outcome when it is called, so a test can set it after
// construction, as long as it does so before clicking OK.
struct ServerRig
{
    ServerRig(const QString& host, const QString& port)
    {
        ServerInfoHooks hooks;
        hooks.confirm = [this](const QString& h, const QString& p) {
            calls.append({h, p});
            return outcome;
        };
        dialog = new TFormServerInfo(host, port, std::move(hooks));
        dialog->show();
    }

    // The dialog has no parent, so the rig owns it. It is deleted in the destructor body, before
    // calls and outcome are destroyed, so its hook cannot reach dead members.
    ~ServerRig() { delete dialog; }

    // The hook captured this, so a copied or moved rig would leave the dialog reporting to the old
    // object.
    ServerRig(const ServerRig&) = delete;
    ServerRig& operator=(const ServerRig&) = delete;
    ServerRig(ServerRig&&) = delete;
    ServerRig& operator=(ServerRig&&) = delete;

    QList<QPair<QString, QString>> calls;
    ServerInfoOutcome outcome;
    TFormServerInfo* dialog = nullptr;
};

TEST(ServerInfoDialog, ShowsTheStoredValuesAndTheDefaultPort)
{
    struct Case
    {
        QString host;
        QString port;
        QString shownHost;
        QString shownPort;
    };

    // The rows cover trimming (the spaces around the host go), the default port (an empty port
    // shows 9900) and an empty host, which stays empty.
    const Case cases[] = {
        {u" vlt.example.test "_s, u"443"_s, u"vlt.example.test"_s, u"443"_s},
        {u"10.0.0.5"_s, u""_s, u"10.0.0.5"_s, u"9900"_s},
        {u""_s, u""_s, u""_s, u"9900"_s},
    };
    for (const Case& c : cases) {
        ServerRig rig(c.host, c.port);
        EXPECT_EQ(rig.dialog->hostBox()->text(), c.shownHost);
        EXPECT_EQ(rig.dialog->portBox()->text(), c.shownPort);
        EXPECT_FALSE(rig.dialog->messageLabel()->isVisible());
        EXPECT_EQ(rig.dialog->okButton()->text(), u"확인"_s);
        EXPECT_EQ(rig.dialog->cancelButton()->text(), u"취소"_s);
    }
}

// A refusal takes effect within the click itself: the message is visible at once, no timer runs,
// and OK stays enabled for another try. The hook receives "99x" exactly as typed, so judging the
// port is left to the hook.
TEST(ServerInfoDialog, RefusedValuesShowTheMessageAtOnceAndStayOpen)
{
    ServerRig rig(u"vlt.example.test"_s, u"9900"_s);
    rig.dialog->portBox()->setText(u"99x"_s);
    rig.outcome.message = u"Port는 숫자만 입력할 수 있습니다."_s;
    QTest::mouseClick(rig.dialog->okButton(), Qt::LeftButton);
    // An assertion that ends the test, since calls[0] below needs an entry.
    ASSERT_EQ(rig.calls.size(), 1);
    EXPECT_EQ(rig.calls[0].first, u"vlt.example.test"_s);
    EXPECT_EQ(rig.calls[0].second, u"99x"_s);
    EXPECT_TRUE(rig.dialog->messageLabel()->isVisible());
    EXPECT_EQ(rig.dialog->messageLabel()->text(), rig.outcome.message);
    EXPECT_FALSE(rig.dialog->messageTimer()->isActive());
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_TRUE(rig.dialog->okButton()->isEnabled());
}

// Follows the one message timer through both of its phases: 100 ms with the message hidden, then
// 1000 ms with it shown. After that the dialog either closes as accepted or stays open with OK
// enabled again, depending on the outcome's last member.
TEST(ServerInfoDialog, SavedValuesShowTheMessageAfterAPauseThenClose)
{
    struct Case
    {
        QString message;
        bool close;
    };

    const Case cases[] = {
        {u"서버 연결 정보를 저장하였습니다."_s, true},
        {u"서버 연결 정보를 저장하지 못했습니다."_s, false},
    };
    for (const Case& c : cases) {
        ServerRig rig(u"vlt.example.test"_s, u"9900"_s);
        // The middle member is set to true here, while the refusal test leaves it at its default.
        // Both rows go through the timed sequence, including the one whose message reports a
        // failed save.
        rig.outcome = {c.message, true, c.close};
        QTest::mouseClick(rig.dialog->okButton(), Qt::LeftButton);
        // Hidden first, then shown after 100 ms.
        EXPECT_FALSE(rig.dialog->messageLabel()->isVisible());
        EXPECT_EQ(rig.dialog->messageLabel()->text(), c.message);
        EXPECT_EQ(rig.dialog->messageTimer()->interval(), 100);
        EXPECT_FALSE(rig.dialog->okButton()->isEnabled()) << "no second confirm while the message stands";
        // A click on the disabled button must not reach the hook, so calls still holds the first
        // entry alone.
        QTest::mouseClick(rig.dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(rig.calls.size(), 1);

        // The 5000 ms is an upper limit for slow machines; the wait returns as soon as the label
        // is visible.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.dialog->messageLabel()->isVisible(); }, 5000));
        EXPECT_TRUE(rig.dialog->isVisible()) << "the message stands for a second";
        EXPECT_EQ(rig.dialog->messageTimer()->interval(), 1000);
        // A stopped timer marks the end of the second phase, so the checks on closing must come
        // after it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.dialog->messageTimer()->isActive(); }, 5000));
        EXPECT_EQ(rig.dialog->isVisible(), !c.close) << c.message.toStdString();
        if (c.close) {
            EXPECT_EQ(rig.dialog->result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(rig.dialog->okButton()->isEnabled());
        }
    }
}

// The edited host is dropped: Cancel rejects the dialog without calling the confirm hook.
TEST(ServerInfoDialog, CancelClosesWithoutAsking)
{
    ServerRig rig(u"vlt.example.test"_s, u"9900"_s);
    rig.dialog->hostBox()->setText(u"other.example.test"_s);
    QTest::mouseClick(rig.dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.calls.isEmpty());
    EXPECT_FALSE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vlt::ui
