#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "vlt/client/request/ScanProgressMeter.h"
#include "vlt/engine/ScanTypes.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeView;

namespace vlt::client {
class EngineApi;
class ScanProgress;
class ScanSession;
struct CompletionReport;
}  // namespace vlt::client

namespace vlt::ui {

class CheckableFolderModel;

// The scan page: targets in a folder tree, the content switches, and while a scan runs its
// progress; at the end the detected files. Events become calls on the scan session.
class ScanPage : public QWidget
{
    Q_OBJECT

public:
    explicit ScanPage(client::ScanSession& session, QWidget* parent = nullptr);
    ~ScanPage() override;

    // Starts a scan of every top folder (home and removable media).
    void ActionTestAllFolder();
    // Starts a scan of the checked folders.
    void ActionTestSelectedFolder();
    // Starts a scan of `targets` with the current kind.
    void startScan(const QStringList& targets);
    // Opens the folder tree at the home folder, with the mounted drives and the root in reach.
    void showPlaces();
    // Whether the fast-scan box is ticked.
    [[nodiscard]] bool fastScanChecked() const;
    // Shows the running scan's elapsed time; the window's one-second timer keeps it.
    void showElapsed(const QString& text);

Q_SIGNALS:
    // A scan has started from this page.
    void scanStarted();
    // The running scan's driver has ended; its completion follows.
    void driverEnded();
    // The scan has ended and its completion has run; `cancelled` when it was stopped early.
    void scanCompleted(bool cancelled);
    void scanFinished();

private:
    void buildChoosePanel(QWidget* panel);
    void buildProgressPanel(QWidget* panel);
    void buildResultPanel(QWidget* panel);
    void CheckBoxFastTestClick();
    void connectProgress();
    void showItem(engine::WorkerKind kind, int number, const QString& path);
    void showStep(engine::WorkerKind kind, const QString& step);
    void showDetected(const QString& path);
    void onDriverEnded();
    void showResults(const client::CompletionReport& report);
    void tick();
    void showTimes();

    client::ScanSession& m_session;
    QStackedWidget* m_stack = nullptr;
    CheckableFolderModel* m_folders = nullptr;
    QTreeView* m_tree = nullptr;
    QCheckBox* m_fast = nullptr;
    QCheckBox* m_documents = nullptr;
    QCheckBox* m_images = nullptr;
    QCheckBox* m_archives = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_priority = nullptr;
    QLabel* m_processing = nullptr;
    QLabel* m_times = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_notice = nullptr;
    QTableWidget* m_rows = nullptr;
    QListWidget* m_detected = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTableWidget* m_results = nullptr;
    std::shared_ptr<client::ScanProgress> m_progress;  // shared with the engine while a scan runs
    std::unique_ptr<client::EngineApi> m_engine;       // the count of the targets' files
    std::unique_ptr<client::ScanProgressMeter> m_meter;
    std::array<int, 5> m_numbers{};  // files processed, files tested, the three row captions
    QString m_elapsed;
};

}  // namespace vlt::ui
