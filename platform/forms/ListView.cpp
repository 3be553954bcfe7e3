/*
 * A report-style list built on a Qt tree widget whose rows are all flat top-level items. Columns
 * are added one at a time, and each one's key is kept in keys_ in the same order. Rows and their
 * sub-items are read and written by a 1-based index, and an index past either end raises error
 * 35600. The selection is read and set by row number, with 0 meaning no row. A click, or an arrow
 * key that moves the current row, raises ItemClick through fire. from_code_ is set around changes
 * the program makes, so those changes raise nothing.
 */
#include "ListView.h"

#include "FormsInternal.h"
#include "VbError.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <cmath>

namespace forms {

namespace {
// The cast holds because make_widget always builds a ReportTree, which is a QTreeWidget.
QTreeWidget* tree(QWidget* w) {
    return static_cast<QTreeWidget*>(w);
}

// Knows whether the current row moves because of a key.
class ReportTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // True only while the base class handles a key press, so currentItemChanged can tell a key
    // move from a click or a change made by code.
    bool in_key = false;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        in_key = true;
        QTreeWidget::keyPressEvent(e);
        in_key = false;
    }
};
} // namespace

QWidget* ListView::make_widget(QWidget* parent) {
    auto* t = new ReportTree(parent);
    t->setRootIsDecorated(false);
    t->setItemsExpandable(false);
    t->setUniformRowHeights(true);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setAllColumnsShowFocus(true);
    t->setColumnCount(0);
    t->header()->setStretchLastSection(false);
    t->header()->setSectionsMovable(false);
    // Each widget made starts with no column keys and outside any change made by code.
    keys_.clear();
    from_code_ = false;
    QObject::connect(t, &QTreeWidget::itemClicked, t, [this, t](QTreeWidgetItem* item) {
        if (item && ItemClick) {
            // indexOfTopLevelItem counts from 0, so the first row is raised as 1.
            const int32_t index = t->indexOfTopLevelItem(item) + 1;
            fire([this, index] { ItemClick(index); });
        }
    });
    // The arrow keys choose a row as a click does; a click raises ItemClick above.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this, t](QTreeWidgetItem* item) {
        // A click also changes the current row, but in_key is false then, so the click raises
        // ItemClick only once, through itemClicked.
        if (from_code_ || !item || !ItemClick || !t->in_key) return;
        const int32_t index = t->indexOfTopLevelItem(item) + 1;
        fire([this, index] { ItemClick(index); });
    });
    return t;
}

void ListView::ColumnHeaders_Add(const std::string& key, const std::string& text, double width) {
    QTreeWidget* t = tree(widget());
    // The new column goes last: with 2 columns, col is 2 and the count becomes 3.
    const int col = t->columnCount();
    t->setColumnCount(col + 1);
    QTreeWidgetItem* h = t->headerItem();
    h->setText(col, QString::fromStdString(text));
    // The width is in the container's units, turned into whole pixels; a negative width keeps Qt's
    // default.
    if (width >= 0) t->setColumnWidth(col, static_cast<int>(std::lround(container_to_pixels(width))));
    // keys_ stays in step with the columns, one key for each column added.
    keys_.push_back(key);
}

void ListView::ColumnHeaders_Clear() {
    QTreeWidget* t = tree(widget());
    t->setColumnCount(0);
    keys_.clear();
}

int32_t ListView::ColumnHeaders_Count() const {
    return tree(widget())->columnCount();
}

std::string ListView::ColumnHeader_Text(int32_t column) const {
    QTreeWidget* t = tree(widget());
    // column is 1-based here, and the header's own texts count from 0.
    if (column < 1 || column > t->columnCount()) vb::Raise(35600, "Index out of bounds");
    return t->headerItem()->text(column - 1).toStdString();
}

int32_t ListView::ListItems_Add(const std::string& text) {
    QTreeWidget* t = tree(widget());
    // The item made with the tree as parent is appended as its last top-level row, so the new
    // count is the new row's 1-based index.
    auto* item = new QTreeWidgetItem(t);
    item->setText(0, QString::fromStdString(text));
    return t->topLevelItemCount();
}

void ListView::ListItems_Clear() {
    // Clearing can move the current row; the flag keeps that move from raising ItemClick.
    from_code_ = true;
    tree(widget())->clear();
    from_code_ = false;
}

int32_t ListView::ListItems_Count() const {
    return tree(widget())->topLevelItemCount();
}

void ListView::check_row(int32_t index) const {
    if (index < 1 || index > ListItems_Count()) vb::Raise(35600, "Index out of bounds");
}

std::string ListView::ListItem_Text(int32_t index) const {
    check_row(index);
    return tree(widget())->topLevelItem(index - 1)->text(0).toStdString();
}

void ListView::ListItem_Text(int32_t index, const std::string& text) {
    check_row(index);
    tree(widget())->topLevelItem(index - 1)->setText(0, QString::fromStdString(text));
}

std::string ListView::SubItems(int32_t index, int32_t sub) const {
    check_row(index);
    // Sub-item 1 is the second column, because column 0 holds the item's own text. With 3 columns,
    // only subs 1 and 2 are valid.
    if (sub < 1 || sub >= ColumnHeaders_Count()) vb::Raise(35600, "Index out of bounds");
    return tree(widget())->topLevelItem(index - 1)->text(sub).toStdString();
}

void ListView::SubItems(int32_t index, int32_t sub, const std::string& text) {
    check_row(index);
    if (sub < 1 || sub >= ColumnHeaders_Count()) vb::Raise(35600, "Index out of bounds");
    tree(widget())->topLevelItem(index - 1)->setText(sub, QString::fromStdString(text));
}

int32_t ListView::SelectedItem() const {
    QTreeWidget* t = tree(widget());
    const auto sel = t->selectedItems();
    // Single selection means there is at most one selected row; the answer is 0 when there is
    // none.
    return sel.isEmpty() ? 0 : t->indexOfTopLevelItem(sel.first()) + 1;
}

void ListView::SelectedItem(int32_t index) {
    QTreeWidget* t = tree(widget());
    from_code_ = true;
    // 0 clears the selection but leaves Qt's current item where it was.
    if (index == 0) {
        t->clearSelection();
    } else {
        check_row(index);
        // Under single row selection, making the row current also selects it.
        t->setCurrentItem(t->topLevelItem(index - 1));
    }
    from_code_ = false;
}

void ListView::GridLines(bool on) {
    // A style sheet that draws the items' borders draws their ground too:
    // without the selected row's own colours its highlighted text would
    // stand on an unhighlighted ground, white on white.
    tree(widget())->setStyleSheet(on ? "QTreeView::item { border: 1px solid #d0d0d0; }"
                                       "QTreeView::item:selected { background: palette(highlight);"
                                       " color: palette(highlighted-text); }"
                                     : "");
}

} // namespace forms
