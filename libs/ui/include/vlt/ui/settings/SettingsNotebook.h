#pragma once

#include <QWidget>

class QStackedWidget;

namespace vlt::client {
struct AppSettings;
}  // namespace vlt::client

namespace vlt::ui {

// The settings notebook of the main window's settings panel: five pages (basic settings with the
// patterns and the automatic options, exclusions, schedule, advanced, password) and the save button.
class SettingsNotebook : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsNotebook(client::AppSettings& settings, QWidget* parent = nullptr);
    ~SettingsNotebook() override;

    // Shows page `index`: 0 basic/patterns/automatic options, 1 exclusions, 2 schedule,
    // 3 advanced, 4 password. Other indices are ignored.
    void showNotebookPage(int index);
    [[nodiscard]] int currentNotebookPage() const;
    // Sets the three automatic boxes from AutoLogin, AutoExecute and AutoTray.
    void loadAutoBoxes();
    // Shows or hides the automatic-login box.
    void setAutoLoginVisible(bool visible);

Q_SIGNALS:
    // Every settings file was saved.
    void settingsSaved();

private:
    client::AppSettings& m_settings;
    QStackedWidget* m_pages = nullptr;
};

}  // namespace vlt::ui
