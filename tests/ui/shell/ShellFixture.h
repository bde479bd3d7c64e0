#pragma once

// A stand-alone installation in a temporary folder with its main window, for the shell's tests and
// screenshots.

#include <functional>

#include <QApplication>
#include <QLabel>

#include "../InstalledClient.h"
#include "vlt/ui/ScanPage.h"
#include "vlt/ui/TFormVeltranaMain.h"
#include "vlt/ui/results/ResultPage.h"

namespace vlt::ui::shelltest {

using namespace Qt::StringLiterals;

using uitest::writeFile;

// A synthetic resident number (born 1990, nobody's) whose check digit python-stdnum gives:
// python3 -c 'from stdnum.kr import rrn; print(rrn.calc_check_digit("900101123456"))' → 8.
inline const QString kNumber = u"900101-1234568"_s;

// A stand-alone installation in a temporary folder, started up, with its main window.
class Shell : public uitest::InstalledClient
{
public:
    Shell() = default;

    ~Shell() { window.reset(); }

    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    Shell(Shell&&) = delete;
    Shell& operator=(Shell&&) = delete;

    // Starts the client up and creates its main window; false when start-up failed.
    bool start(bool autoTray = false,
               const std::function<void(client::AppSettings&)>& adjust = {},
               client::ServerWindowSteps* steps = nullptr,
               const client::InitFacts& facts = {})
    {
        if (!runStartup()) {
            return false;
        }
        startup->settings().AutoTray = autoTray;
        openSession();
        if (adjust) {
            adjust(startup->settings());
        }
        window = std::make_unique<TFormVeltranaMain>(u"Veltrana - U"_s, session.get());
        plan = window->FormCreate(steps != nullptr ? *steps : standAlone, facts);
        QApplication::processEvents();  // the ready message
        return true;
    }

    [[nodiscard]] client::AppSettings& settings() { return startup->settings(); }

    // A point inside the scan panel, in window coordinates.
    [[nodiscard]] QPoint insideScanPanel() const
    {
        return window->scanPage()->mapTo(window.get(), window->scanPage()->rect().center());
    }

    [[nodiscard]] QLabel* jobLabel() const { return window->resultPage()->findChild<QLabel*>(u"LabelJobDisplay"_s); }

    std::unique_ptr<TFormVeltranaMain> window;
    client::MainWindowPlan plan;
    client::StandAloneWindowSteps standAlone;
};

}  // namespace vlt::ui::shelltest
