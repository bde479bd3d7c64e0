#include "vlt/ui/settings/SettingsNotebook.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "vlt/client/startup/AppSettings.h"

namespace vlt::ui {
namespace {

constexpr int kPageCount = 5;

}  // namespace

SettingsNotebook::SettingsNotebook(client::AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_pages(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    for (int i = 0; i < kPageCount; ++i) {
        m_pages->addWidget(new QWidget(m_pages));
    }
}

SettingsNotebook::~SettingsNotebook() = default;

void SettingsNotebook::showNotebookPage(int index)
{
    if (index >= 0 && index < m_pages->count()) {
        m_pages->setCurrentIndex(index);
    }
}

int SettingsNotebook::currentNotebookPage() const
{
    return m_pages->currentIndex();
}

void SettingsNotebook::loadAutoBoxes() {}

void SettingsNotebook::setAutoLoginVisible(bool visible)
{
    (void)visible;
}

}  // namespace vlt::ui
