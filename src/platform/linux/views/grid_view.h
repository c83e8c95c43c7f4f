// The main window's grid on Qt: a view that reads the shortcut table through a model, cell by
// cell as it draws them, and draws the designed look (hovered row, bold active cell, centred
// icon at the screen's scale).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace keyvane {

class ShortcutTable;
class QtIconSource;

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
    void Reload();
    // Table column of a model column.
    static int TableColumn(int column);

private:
    const ShortcutTable& table_;
    const QtIconSource& icons_;
    int rows_ = 0;
    int columns_ = 0;
};

class GridView : public QTableView {
public:
    GridView(const ShortcutTable& table, const QtIconSource& icons, QWidget* parent = nullptr);

    // After a change of the table; the widths stay while the columns do.
    void Reload();
    // Makes `row` the current row, its active cell in the column that was active last.
    void SelectRow(int row);

    // The row under the mouse pointer, or -1.
    int HoveredRow() const { return hovered_; }
    // The font of a cell as drawn: bold for the active cell (the current index).
    QFont CellFont(const QModelIndex& index) const;
    // The background of the hovered row: the selection colour, faint.
    QColor HoverColor() const;
    // The style of a cell as the delegate draws it, for tests.
    QStyleOptionViewItem CellOption(const QModelIndex& index) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void SetHovered(int row);
    void UpdateRow(int row);
    void FollowPointer();
    void SetUpColumns();

    ShortcutModel* model_;
    int hovered_ = -1;
    int activeColumn_ = 0;
    int shownColumns_ = -1;  // the columns whose widths were set
};

}  // namespace keyvane
