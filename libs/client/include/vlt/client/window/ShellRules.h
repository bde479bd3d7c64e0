#pragma once

#include <QString>
#include <QStringList>

namespace vlt::client {

struct AppSettings;

// Private messages the main window answers.
inline constexpr quint32 kMessageAlertPop = 1036;
inline constexpr quint32 kMessageAppClose = 1037;
inline constexpr quint32 kMessageRecommend = 1095;
inline constexpr quint32 kMessageReady = 9024;
inline constexpr quint32 kMessageTrayApproval = 10124;
inline constexpr quint32 kMessageTrayServerInfo = 10125;
inline constexpr quint32 kMessageTrayRestart = 10126;
inline constexpr quint32 kMessageTrayProtectedFolder = 10127;
inline constexpr quint32 kMessageTrayDetectionLog = 10128;
inline constexpr quint32 kMessageTrayExit = 10129;
inline constexpr quint32 kMessageTrayOpen = 10130;
inline constexpr quint32 kMessageAppExit = 10924;

// What the shell's switches depend on.
struct ShellState
{
    bool scanRunning = false;
    bool processingVisible = false;  // "처리 중.. " of a file job
    bool nopwdAll = false;           // the "NopwdAll" marker beside the program
};

// The description line of main panel `panel` (1 scan, 2 results, 3 settings); empty otherwise.
[[nodiscard]] QString mainPanelDescription(int panel);
// The description line of settings page `page` (1 … 5); empty otherwise.
[[nodiscard]] QString setupPageDescription(int page);
// The notebook index that settings page `page` shows; −1 for an unknown page.
[[nodiscard]] int notebookIndexOfSetupPage(int page);

// Whether a click on main panel `panel` of the menu strip opens it.
[[nodiscard]] bool mayOpenMainPanel(int panel, const ShellState& state);
// Whether the settings button of the menu strip opens the settings panel.
[[nodiscard]] bool mayOpenSettings(const ShellState& state);
// Whether a click on settings page `page` opens it.
[[nodiscard]] bool mayOpenSetupPage(int page, const ShellState& state);

inline constexpr QStringView kHintSettingsDuringScan = QStringView(u"검사하는 중에는 변경할 수 없습니다.");
inline constexpr QStringView kHintResultsDuringScan = QStringView(u"검사가 완료되면 결과를 확인할 수 있습니다.");

// The dropped paths a scan takes: existing regular files that are readable, not links, folders or
// devices, one per line with CR LF. Empty when none is left.
[[nodiscard]] QString droppedScanList(const QStringList& paths);

// The text of the post-scan alert for `files` files with detections.
[[nodiscard]] QString alertText(const QString& appTitle, int files);
// The alert's window title.
[[nodiscard]] QString alertTitle(const QString& displayName, bool partnerEdition);
// The question before the recommended action; the action word is empty for an unknown setting.
[[nodiscard]] QString recommendedActionQuestion(const QString& defaultAction);

inline constexpr QStringView kRecommendWaitText =
    QStringView(u"검색결과 로그 전송중이거나 대기중 일 수 있습니다\r\n잠시만 기다려 주십시요...");
inline constexpr QStringView kRecommendGiveUpText = QStringView(
    u"검색결과 로그 전송에 문제가 있어 권장처리를 적용하지 않습니다\r\n검사결과 창에서도 개별 조치할 수 있습니다");

// The fading of the alert window, one step per timer tick.
class AlertFade
{
public:
    static constexpr int kFullOpacity = 255;

    // One tick: after ten ticks each lowers the opacity by 30. True when the window must close.
    bool tick();
    // The mouse rests on the window: full opacity, counter reset, the timer stops.
    void mouseEnter();

    [[nodiscard]] int opacity() const { return m_opacity; }

    [[nodiscard]] int ticks() const { return m_count; }

private:
    int m_count = 0;
    int m_opacity = kFullOpacity;
};

// The wait of the server editions for the pending log to drain before the recommended action,
// one round a second.
class RecommendWait
{
public:
    static constexpr int kMaxRounds = 60;

    enum class Step
    {
        Proceed,   // the pending log is gone: ask the question
        ShowWait,  // first round: show the wait message, then wait a second
        Wait,      // wait another second
        GiveUp,    // more than 60 rounds: say so and close
    };

    // One round with whether the pending-log file still exists.
    Step round(bool pendingExists);

private:
    int m_rounds = 0;
};

// How the exit confirmation answers.
enum class ExitVerdict
{
    Shutdown,            // run the shutdown steps, then close
    ShutdownAfterCheck,  // the exit password first, then the shutdown steps
    CloseQuietly,        // close without the shutdown steps
    HideToTray,          // closing means hiding
    Refuse,              // may not close (a message may have been shown)
};

// What the exit confirmation looks at.
struct ExitFacts
{
    bool closeWithoutQuestions = false;
    bool scanRunning = false;
    bool forcedScan = false;  // SearchKind "0"
    bool processingVisible = false;
    bool loggedIn = false;
    bool shutdownFlag = false;
    bool windowVisible = false;
    bool forcedTermination = false;  // the exit needs the password
};

inline constexpr QStringView kExitForcedScanText =
    QStringView(u"강제검사를 수행중입니다. 검사가 완료될때까지 취소할 수 없습니다.");
inline constexpr QStringView kExitCancelScanQuestion =
    QStringView(u"검사가 진행중입니다. 검사를 취소하고 종료하시겠습니까?");
inline constexpr QStringView kExitBusyText = QStringView(u"작업 중입니다. 완료될때까지 잠시만 기다려 주십시오.");
inline constexpr QStringView kExitPasswordWrongText =
    QStringView(u"종료 비밀번호 오류입니다.\r\n확인후 재 시도해 주십시요");

// The exit confirmation's first decision. With a scan running `cancelAnswer` is the user's answer
// to kExitCancelScanQuestion (asked by the caller); `message` receives the text to show, if any.
[[nodiscard]] ExitVerdict decideExit(const ExitFacts& facts, bool cancelAnswer, QString* message);

// Bounded registration with the partner tray host: a few attempts, a pause between them, then
// the program's own tray icon.
class PartnerTrayRetry
{
public:
    static constexpr int kAttempts = 5;
    static constexpr int kPauseMs = 500;

    enum class Step
    {
        Registered,
        TryAgain,  // after kPauseMs
        UseOwnIcon,
    };

    // One attempt with the host's answer (accepted when 1 or more).
    Step attempt(int hostResult);

private:
    int m_attempts = 0;
};

// Where the FAQ link leads.
[[nodiscard]] QString faqAddress(AppSettings& settings);
// Where the product link of the stand-alone edition leads.
[[nodiscard]] QString productAddress(const AppSettings& settings);

}  // namespace vlt::client
