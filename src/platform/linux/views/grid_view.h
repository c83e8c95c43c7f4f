// The main window's grid on Qt: a view that reads the shortcut table through a model, cell by
// cell as it draws them, and draws the designed look (hovered row, bold active cell, centred
// icon at the screen's scale, light grey lines).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <cstdint>

namespace keyvane {
class ShortcutTable;
class QtIconSource;
struct StringGrid;
}  // namespace keyvane

namespace keyvane::qt {

// The shortcut table as Qt's views see it: the data rows, table columns 0 to 5 and then the
// list's extra columns (6 to 10 are never shown). Nothing is copied; a cell is read when the
// view asks for it, so the cost follows what is on screen, not the size of the table.
class ShortcutModel : public QAbstractTableModel {
public:
    ShortcutModel(const ShortcutTable& table, const QtIconSource& icons, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The table changed: the views ask again. Between two reloads the counts stay as they
    // were, as Qt requires, whatever the table does meanwhile (cells past it read empty).
    // Empty until the first.
    void Reload();

private:
    const ShortcutTable& table_;
    const QtIconSource& icons_;
    int rows_ = 0;
    int columns_ = 0;
};

// Rows all of one height, so that a row's place is computed: a table view's row header keeps
// a record of every row, which made the grid's memory grow with the list (1 MiB at 100,000
// rows). So the view is a table view (for what it keeps of one: the column header, the cell
// options, the accessible table that screen readers and the end-to-end tests read) whose row
// header holds no rows, and everything that would ask that header is computed here instead:
// places, hit tests, scrolling, keys, selection and painting. QTableView's row queries
// (rowHeight, rowViewportPosition, selectRow...) would ask the empty header: use these.
// Scrolls by whole rows down, by pixels across.
class GridView : public QTableView {
public:
    // Over the window class's grid: its table, and its selected row, which follows the
    // current row.
    GridView(StringGrid& grid, const QtIconSource& icons, QWidget* parent = nullptr);

    // Reloads only when the table changed, and follows the selected row.
    void Mirror();
    // After a change of the table; the widths stay while the columns do.
    void Reload();
    // Makes `row` the current row, its active cell in the column that was active last.
    void SelectRow(int row);
    // The row at `y` in the viewport, or -1.
    int rowAt(int y) const;

    // The row under the mouse pointer, or -1.
    int HoveredRow() const { return hovered_; }
    // The font of a cell as drawn: bold for the active cell (the current index).
    QFont CellFont(const QModelIndex& index) const;
    // The background of the hovered row (layout::HoverColour over this palette).
    QColor HoverColor() const;
    // The style of a cell as the delegate draws it, for tests.
    QStyleOptionViewItem CellOption(const QModelIndex& index) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // Over the rows on screen, as a table view does (a double-click on a column's border
    // sizes it to this).
    int sizeHintForColumn(int column) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int TopRow() const;
    int RowY(int row) const;   // in the viewport
    int RowsOnScreen() const;  // wholly
    void SetHovered(int row);
    void UpdateRow(int row);
    void FollowPointer();
    void SetUpColumns();

    StringGrid& grid_;  // the main window class's
    ShortcutModel* model_;
    std::uint64_t shownRevision_ = ~std::uint64_t{0};
    bool syncing_ = false;  // the current row is being set from the window class's
    int hovered_ = -1;
    int activeColumn_ = 0;
    int shownColumns_ = -1;  // the columns whose widths were set
};

}  // namespace keyvane::qt
