/*
 * Decides what the client's windows may do and what they say, as plain functions over state passed
 * in by the caller, without touching a widget. Panel and page numbers select descriptions and are
 * checked against the running scan and visible processing before anything opens. Three small
 * counters carry state from call to call: the alert's fade, the wait for pending work and the tray
 * registration attempts. The exit decision and the help addresses are worked out afresh on each
 * call.
 */
#include "vlt/client/window/ShellRules.h"

#include <QFileInfo>

#include "vlt/client/startup/AppSettings.h"
#include "vlt/client/startup/SettingsKeys.h"

namespace vlt::client {
namespace {

using namespace Qt::StringLiterals;

// Deployment may point the stand-alone edition's help links elsewhere through these keys of the
// main settings.
const QString kMakerFaqKey = u"MakerFaqUrl"_s;
const QString kMakerProductKey = u"MakerProductUrl"_s;
const QString kMakerFaqDefault = u"https://veltrana.example.com/faq"_s;
const QString kMakerProductDefault = u"https://veltrana.example.com/product"_s;

// Shared by main panel 3 and setup page 1, so an edit here changes both.
const QString kSettingsLine = u"검사 후 개인정보 포함 파일의 기본조치,\r\n(개인정보 패턴, 자동로그인 등 기본설정)"_s;

}  // namespace

QString mainPanelDescription(int panel)
{
    switch (panel) {
    case 1:
        return u"내 컴퓨터에 개인정보가 있는지 검사합니다."_s;
    case 2:
        return u"검사 결과를 확인할 수 있습니다."_s;
    case 3:
        return kSettingsLine;
    default:
        return {};
    }
}

QString setupPageDescription(int page)
{
    switch (page) {
    case 1:
        return kSettingsLine;
    case 2:
        return u"특정 파일 및 폴더를 제외 할 수 있습니다.\r\n(개인정보가 예외처리될 수 있습니다)"_s;
    case 3:
        return u"사용자 비밀번호를 변경할 수 있습니다."_s;
    case 4:
        return u"예약 검사 실행을 설정할 수 있습니다."_s;
    case 5:
        return u"고급 설정을 할 수 있습니다."_s;
    default:
        return {};
    }
}

// Tab order differs from page order: pages 3, 4 and 5 sit at indexes 4, 2 and 3. The -1 for an
// unknown page is also how mayOpenSetupPage rejects one.
int notebookIndexOfSetupPage(int page)
{
    switch (page) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 4;
    case 4:
        return 2;
    case 5:
        return 3;
    default:
        return -1;
    }
}

bool mayOpenMainPanel(int panel, const ShellState& state)
{
    if (panel == 1) {
        return !state.scanRunning;
    }
    if (panel == 3) {
        return mayOpenSettings(state);
    }
    // Panel 2 opens whatever the state; unknown panels never do.
    return panel == 2;
}

bool mayOpenSettings(const ShellState& state)
{
    return !state.scanRunning && !state.processingVisible;
}

bool mayOpenSetupPage(int page, const ShellState& state)
{
    if (state.processingVisible || notebookIndexOfSetupPage(page) < 0) {
        return false;
    }
    // Page 3 is the password page, closed while nopwdAll is set. A running scan alone blocks no
    // page here, unlike in mayOpenSettings.
    return page != 3 || !state.nopwdAll;
}

// Keeps input order and duplicates, and separates paths by CRLF with none at the end. The result
// is empty when no path qualifies; folders are dropped, not expanded.
QString droppedScanList(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Why: a link may lead anywhere (a device, another user's file); only the file itself counts.
        if (path.isEmpty() || info.isSymLink() || !info.isFile() || !info.isReadable()) {
            continue;
        }
        files.append(info.absoluteFilePath());
    }
    return files.join(u"\r\n"_s);
}

QString alertText(const QString& appTitle, int files)
{
    return appTitle + u"가 "_s + QString::number(files) + u"개의 파일에서 개인정보를 찾았습니다.\r\n\r\n"_s
           + u" 검사 결과를 확인하여 주십시오."_s;
}

QString alertTitle(const QString& displayName, bool partnerEdition)
{
    return partnerEdition ? displayName + u" - 검사결과"_s : u"Veltrana - 검사결과"_s;
}

QString recommendedActionQuestion(const QString& defaultAction)
{
    QString word;
    if (defaultAction == u"0") {
        word = u"암호화"_s;
    } else if (defaultAction == u"1") {
        word = u"삭제"_s;
    }
    return u"검색된 모든 파일이 "_s + word + u" 됩니다. 권장조치를 적용하시겠습니까?"_s;
}

// True means the fade is over. Counting from 0, eleven calls only count; from the twelfth on each
// takes 30 off the opacity, until it drops below 50: 70 becomes 40 and ends it.
bool AlertFade::tick()
{
    if (m_count > 10) {
        m_opacity -= 30;
        if (m_opacity < 50) {
            return true;
        }
    }
    ++m_count;
    return false;
}

// Restarts the whole hold period as well as the opacity, so the fade begins again only after
// eleven more ticks.
void AlertFade::mouseEnter()
{
    m_opacity = kFullOpacity;
    m_count = 0;
}

// Only rounds with something pending count. The first asks for the wait display, later ones up to
// kMaxRounds just wait, and the next gives up.
RecommendWait::Step RecommendWait::round(bool pendingExists)
{
    if (!pendingExists) {
        return Step::Proceed;
    }
    ++m_rounds;
    if (m_rounds > kMaxRounds) {
        return Step::GiveUp;
    }
    return m_rounds == 1 ? Step::ShowWait : Step::Wait;
}

// The order of the checks is the rule: an earlier one overrides all later ones. The message is
// written only for the two refusals that have a text and is otherwise left as the caller set it;
// it may be null.
ExitVerdict decideExit(const ExitFacts& facts, bool cancelAnswer, QString* message)
{
    const auto say = [message](QStringView text) {
        if (message != nullptr) {
            *message = text.toString();
        }
    };
    if (facts.closeWithoutQuestions) {
        return ExitVerdict::Shutdown;
    }
    const ExitVerdict shutdown = facts.forcedTermination ? ExitVerdict::ShutdownAfterCheck : ExitVerdict::Shutdown;
    if (facts.scanRunning) {
        if (facts.forcedScan) {
            say(kExitForcedScanText);
            return ExitVerdict::Refuse;
        }
        // The only place cancelAnswer counts: without consent to cancel the scan, the exit is
        // refused with no message.
        return cancelAnswer ? shutdown : ExitVerdict::Refuse;
    }
    if (facts.processingVisible) {
        say(kExitBusyText);
        return ExitVerdict::Refuse;
    }
    // Tested after the scan and processing checks, so the flag does not override them; it does
    // skip the check that forcedTermination would ask for.
    if (facts.shutdownFlag) {
        return ExitVerdict::Shutdown;
    }
    if (!facts.loggedIn) {
        return ExitVerdict::CloseQuietly;
    }
    return facts.windowVisible ? ExitVerdict::HideToTray : shutdown;
}

// Only failures count, so the kAttempts-th failed call is the one that switches to the own icon.
PartnerTrayRetry::Step PartnerTrayRetry::attempt(int hostResult)
{
    if (hostResult >= 1) {
        return Step::Registered;
    }
    ++m_attempts;
    return m_attempts >= kAttempts ? Step::UseOwnIcon : Step::TryAgain;
}

QString faqAddress(AppSettings& settings)
{
    if (settings.EditionCode != Edition::StandAlone) {
        const SettingsDocument& server = settings.serverSource();
        return u"https://"_s + server.value(keys::ServerHost1) + u':' + server.value(keys::ServerPort) + u"/faq.jsp"_s;
    }
    const QString configured = settings.main.value(kMakerFaqKey);
    return configured.isEmpty() ? kMakerFaqDefault : configured;
}

QString productAddress(const AppSettings& settings)
{
    const QString configured = settings.main.value(kMakerProductKey);
    return configured.isEmpty() ? kMakerProductDefault : configured;
}

}  // namespace vlt::client
