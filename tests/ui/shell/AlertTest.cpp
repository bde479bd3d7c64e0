// The post-scan alert: its fade driven tick by tick, the mouse holding it, and the recommended
// action with the wait for the pending log.

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "vlt/client/foundation/UserPrompt.h"
#include "vlt/ui/shell/TFormAlert.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

// Owns the prompt, flags and counters behind the alert's hooks. The hooks read them at call time
// through the captured this, so a test can change pending between two rounds, and the rig must not
// be copied or moved.
struct AlertRig
{
    explicit AlertRig(bool server, const QString& defaultAction = u"0"_s)
    {
        AlertServices services;
        services.prompt = &prompt;
        services.caption = u"Veltrana"_s;
        services.defaultAction = defaultAction;
        services.serverEdition = server;
        services.pendingLog = [this] {
            return pending;
        };
        services.sendLog = [this] {
            ++sends;
        };
        services.applyAction = [this] {
            ++applied;
        };
        alert = new TFormAlert(u"Veltrana - 검사결과"_s, u"알림"_s, std::move(services));
        alert->show();
    }

    // The alert frees itself after closing, which sets the QPointer to null, and deleting null
    // does nothing. An alert that is still open is deleted here.
    ~AlertRig() { delete alert.data(); }

    AlertRig(const AlertRig&) = delete;
    AlertRig& operator=(const AlertRig&) = delete;
    AlertRig(AlertRig&&) = delete;
    AlertRig& operator=(AlertRig&&) = delete;

    client::ScriptedPrompt prompt;
    bool pending = false;
    int sends = 0;
    int applied = 0;
    QPointer<TFormAlert> alert;
};

// Lets a closed alert really disappear. processEvents() alone does not carry out deleteLater()
// outside a running event loop, so the deferred deletions are sent explicitly.
void processDeferred()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Calls the timer's handler directly instead of waiting for the ticks. Eleven calls leave the
// opacity at 255. Six more bring it to 75, which is 30 a tick (255 - 6 x 30), and the seventh
// closes the window, 18 calls in all.
TEST(AlertTest, FadesAfterTenTicksAndClosesOnTheSeventhFadingTick)
{
    AlertRig rig(false);
    ASSERT_TRUE(rig.alert->fadeTimer()->isActive());
    EXPECT_EQ(rig.alert->fadeTimer()->interval(), 1000);
    EXPECT_EQ(rig.alert->findChild<QLabel*>(u"LabelAlertMsg"_s)->text(), u"알림");
    for (int tick = 0; tick < 11; ++tick) {
        rig.alert->TimerAlertTimer();
    }
    EXPECT_EQ(rig.alert->fade().opacity(), 255);
    for (int tick = 0; tick < 6; ++tick) {
        rig.alert->TimerAlertTimer();
        // Ends the test if the alert goes too early, because the following ticks need it.
        ASSERT_TRUE(rig.alert->isVisible()) << tick;
    }
    EXPECT_EQ(rig.alert->fade().opacity(), 75);
    rig.alert->TimerAlertTimer();
    processDeferred();
    EXPECT_TRUE(rig.alert.isNull());  // closed and freed
}

TEST(AlertTest, TheMouseHoldsTheAlertAndLeavingRestartsTheTimer)
{
    AlertRig rig(false);
    // Fourteen calls are the eleven at full opacity plus three fading ones, so the mouse arrives
    // in the middle of the fade.
    for (int tick = 0; tick < 14; ++tick) {
        rig.alert->TimerAlertTimer();
    }
    ASSERT_LT(rig.alert->fade().opacity(), 255);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(rig.alert, &enter);
    EXPECT_EQ(rig.alert->fade().opacity(), 255);
    // The tick count goes back to zero as well, so after the mouse leaves, the full waiting time
    // runs again before any fading.
    EXPECT_EQ(rig.alert->fade().ticks(), 0);
    EXPECT_FALSE(rig.alert->fadeTimer()->isActive());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rig.alert, &leave);
    EXPECT_TRUE(rig.alert->fadeTimer()->isActive());
}

TEST(AlertTest, RecommendedActionAsksAndPostsOnlyOnYes)
{
    for (const bool yes : {true, false}) {
        // With "1" as the default action, the question warns that the files found will be deleted.
        AlertRig rig(false, u"1"_s);
        rig.prompt.setNextAnswer(yes);
        rig.alert->recommendButton()->click();
        // Needed in both rounds, since the alert closes after a No as well.
        processDeferred();
        EXPECT_EQ(rig.applied, yes ? 1 : 0);
        EXPECT_EQ(rig.prompt.texts(), QStringList{u"검색된 모든 파일이 삭제 됩니다. 권장조치를 적용하시겠습니까?"_s});
        EXPECT_TRUE(rig.alert.isNull());  // closed in every case
    }
}

// While a log is pending, the click shows the wait message, sends the log and starts a one-second
// timer instead of asking. Each later round checks again, and the question comes only when nothing
// is pending.
TEST(AlertTest, ServerEditionWaitsOnATimerForThePendingLogThenAsks)
{
    AlertRig rig(true);
    rig.pending = true;
    rig.prompt.setNextAnswer(true);
    rig.alert->recommendButton()->click();
    EXPECT_FALSE(rig.alert->recommendButton()->isEnabled());
    EXPECT_TRUE(rig.alert->userActing());
    EXPECT_FALSE(rig.alert->fadeTimer()->isActive());
    EXPECT_TRUE(rig.alert->waitTimer()->isActive());  // the window thread is not held
    EXPECT_EQ(rig.alert->waitTimer()->interval(), 1000);
    EXPECT_EQ(rig.prompt.texts(), QStringList{client::kRecommendWaitText.toString()});
    EXPECT_EQ(rig.sends, 1);
    // The mouse does not restart the fade while the user acts.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rig.alert, &leave);
    EXPECT_FALSE(rig.alert->fadeTimer()->isActive());

    // The log is still pending, so this round sends it once more but does not repeat the wait
    // message.
    rig.alert->waitRound();
    EXPECT_EQ(rig.sends, 2);
    rig.pending = false;
    rig.alert->waitRound();
    processDeferred();
    EXPECT_EQ(rig.applied, 1);
    EXPECT_EQ(rig.prompt.texts().size(), 2);  // the wait message once, then the question
}

// The click counts as round 1 and the loop adds rounds 2 to 60, all of which leave the alert open.
// The next call shows the give-up text and closes it, with no question asked and no action
// applied.
TEST(AlertTest, ServerEditionGivesUpAfterSixtyRounds)
{
    AlertRig rig(true);
    rig.pending = true;
    rig.alert->recommendButton()->click();
    for (int round = 2; round <= 60; ++round) {
        rig.alert->waitRound();
        // Ends the test once the alert is gone, as the next round would call through a null
        // pointer.
        ASSERT_FALSE(rig.alert.isNull()) << round;
    }
    rig.alert->waitRound();
    processDeferred();
    EXPECT_TRUE(rig.alert.isNull());
    EXPECT_EQ(rig.applied, 0);
    EXPECT_EQ(rig.prompt.texts(),
              (QStringList{client::kRecommendWaitText.toString(), client::kRecommendGiveUpText.toString()}));
}

}  // namespace
}  // namespace vlt::ui
