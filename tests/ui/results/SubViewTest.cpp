// The detail window of the wide view: where the hits are marked, and how its controls sit.

#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "vlt/ui/results/TFormSubView.h"

namespace vlt::ui {
namespace {

using namespace Qt::StringLiterals;

TEST(SubViewTest, MarkingColoursTheSecondOccurrenceOfARepeatedHitRed)
{
    TFormSubView view;
    view.SetViewMode(2);
    view.SetFile({u"first 880808-2345671"_s, u"second 880808-2345671 end"_s}, {u"880808-2345671\t880808-2345671"_s});
    view.ButtonMarkClick();

    QTextEdit* box = view.textBox();
    const auto colourAt = [box](int position) {
        QTextCursor cursor(box->document());
        cursor.setPosition(position + 1);  // the format of the character before the cursor
        return cursor.charFormat().foreground().color();
    };
    // Line 1 is 20 characters and a line break, so line 2's hit starts at 21 + 7 = 28.
    EXPECT_EQ(colourAt(6), QColor(Qt::red));
    EXPECT_EQ(colourAt(28), QColor(Qt::red));
    EXPECT_EQ(colourAt(28 + 13), QColor(Qt::red));
    EXPECT_NE(colourAt(27), QColor(Qt::red));
    EXPECT_NE(colourAt(28 + 14), QColor(Qt::red));
    EXPECT_FALSE(view.findChild<QPushButton*>(u"ButtonMark"_s)->isEnabled());
}

TEST(SubViewTest, ControlsFollowTheWindowSize)
{
    TFormSubView view;
    view.SetViewMode(1);
    view.SetPattern({{u"주민등록번호"_s, u"900101-1234568"_s}});
    view.show();
    view.resize(700, 500);
    QTreeWidget* list = view.patternList();
    auto* close = view.findChild<QPushButton*>(u"ButtonPVClose"_s);
    auto* mark = view.findChild<QPushButton*>(u"ButtonMark"_s);
    EXPECT_EQ(list->width(), 700 - 15);
    EXPECT_EQ(list->height(), 500 - 56);
    EXPECT_EQ(close->y(), list->geometry().bottom() + 1 + 4);
    EXPECT_EQ(close->geometry().right(), list->geometry().right());
    EXPECT_EQ(mark->geometry().right() + 1 + 6, close->x());
    EXPECT_EQ(list->topLevelItem(0)->text(1), u"900101-1234568");
    EXPECT_EQ(view.windowTitle(), u"Corvel Service(VLT) - Wide Viewer Detail Info");
}

}  // namespace
}  // namespace vlt::ui
