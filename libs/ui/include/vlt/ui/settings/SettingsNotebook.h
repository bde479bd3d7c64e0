#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QWidget>

#include "vlt/client/session/PatternList.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace vlt::client {
struct AppSettings;
class ScanSession;
struct SettingsValues;
class SettingsWriter;
class UserPrompt;
}  // namespace vlt::client

namespace vlt::ui {

// What the notebook's save and password change reach beyond the settings record. Without a
// writer nothing can be saved and the save says so.
struct SettingsNotebookServices
{
    client::SettingsWriter* writer = nullptr;
    client::UserPrompt* prompt = nullptr;  // null: Qt message boxes
    QList<client::PatternRow> patterns;    // the rows of the pattern list
    // Registers the start at login; empty: the XDG autostart entry of the user.
    std::function<QString(const client::AppSettings&)> registerAutostart;
    // Reports the saved change to the server (user log of type "3").
    std::function<void(const QString& description)> sendUserLog;
    std::function<void()> notifyLogModule;
    // The saved pattern selection and the pattern lines for later scans.
    std::function<void(const QString& selection, const QString& patternLines)> patternsSaved;
    // Asks the server to change the password; empty on success, otherwise the message to show.
    // Without it the password page stays disabled.
    std::function<QString(const QString& current, const QString& next)> changePassword;
    // The server's schedules, shown read-only on the schedule page.
    QString serverSchedules;
};

// The settings notebook of the main window's settings panel: five pages (basic settings with the
// patterns and the automatic options, exclusions, schedule, advanced, password) and the save button.
class SettingsNotebook : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsNotebook(client::AppSettings& settings, QWidget* parent = nullptr);
    ~SettingsNotebook() override;

    // Hands in the save's services and refills the pages from the settings.
    void setServices(SettingsNotebookServices services);
    // The services of a running program: the settings writer with the session's key, its boxes,
    // its pattern list, and later scans use the saved patterns. The server's parts stay empty.
    void useSession(client::ScanSession& session);

    // Adds to the services in place (the server's parts once a server-linked login is through).
    void extendServices(const std::function<void(SettingsNotebookServices&)>& change)
    {
        change(m_services);
        reload();
    }

    // Refills every page from the settings record (stored values that cannot be shown say so).
    void reload();

    // Shows page `index`: 0 basic/patterns/automatic options, 1 exclusions, 2 schedule,
    // 3 advanced, 4 password. Other indices are ignored.
    void showNotebookPage(int index);
    [[nodiscard]] int currentNotebookPage() const;
    // Sets the three automatic boxes from AutoLogin, AutoExecute and AutoTray.
    void loadAutoBoxes();
    // Shows or hides the automatic-login box.
    void setAutoLoginVisible(bool visible);

    // The page's values as the user left them.
    [[nodiscard]] client::SettingsValues values() const;
    // The save button.
    void LabelBtnSetupSaveClick();

Q_SIGNALS:
    // Every settings file was saved.
    void settingsSaved();

private:
    QWidget* buildBasicPage();
    QWidget* buildExclusionPage();
    QWidget* buildSchedulePage();
    QWidget* buildAdvancedPage();
    QWidget* buildPasswordPage();
    void showValues(const client::SettingsValues& values);
    void warn(const QString& text);
    void fillPatterns(const QList<client::PatternRow>& rows);
    void ListViewPatternClick();
    void CheckBoxPatternAllMouseUp();
    void updatePatternAllBox();
    void BtnExcludeFindClick();
    void BtnExcludeAddClick();
    void BtnExcludeDelClick();
    void BtnChangePathClick();
    void CheckBoxEnPathMouseUp();
    void CheckBoxPriorityIdleClick();
    void EventPassword(QLineEdit* box);
    void passwordApplyClick();

    client::AppSettings& m_settings;
    SettingsNotebookServices m_services;
    std::unique_ptr<client::SettingsWriter> m_ownWriter;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
    bool m_fillingPatterns = false;

    // Basic page.
    QTreeWidget* m_patterns = nullptr;
    QCheckBox* m_patternAll = nullptr;
    QButtonGroup* m_defaultAction = nullptr;
    QCheckBox* m_separateFolder = nullptr;
    QLineEdit* m_encryptPath = nullptr;
    QPushButton* m_changePath = nullptr;
    QCheckBox* m_autoLogin = nullptr;
    QCheckBox* m_autoExecute = nullptr;
    QCheckBox* m_autoTray = nullptr;
    // Exclusion page.
    QLineEdit* m_newExclusions = nullptr;
    QListWidget* m_exclusions = nullptr;
    QPushButton* m_removeExclusion = nullptr;
    QCheckBox* m_excludeProgram = nullptr;
    QCheckBox* m_excludeSystem = nullptr;
    QCheckBox* m_excludeInternet = nullptr;
    QCheckBox* m_excludeRecycle = nullptr;
    // Schedule page.
    QCheckBox* m_scheduled = nullptr;
    QComboBox* m_day = nullptr;
    QComboBox* m_hour = nullptr;
    QLabel* m_scheduleLabel = nullptr;
    QPlainTextEdit* m_serverSchedules = nullptr;
    // Advanced page.
    QCheckBox* m_idle = nullptr;
    QComboBox* m_priority = nullptr;
    // Password page.
    QLineEdit* m_currentPassword = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_repeatPassword = nullptr;
    QLabel* m_passwordGuide = nullptr;
    QLabel* m_passwordRule = nullptr;
    QPushButton* m_applyPassword = nullptr;
};

}  // namespace vlt::ui
