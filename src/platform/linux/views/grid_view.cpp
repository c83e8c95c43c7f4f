/*
 * Shows the shortcut table in a table view whose geometry and painting are its own. ShortcutModel
 * presents the table without its caption row: model row r is table row r + 1, and columns map
 * through layout::TableColumn. GridView fixes every row's height, scrolls vertically by whole
 * rows, places its header itself, paints cells and grid lines, and tracks the hovered row;
 * GridDelegate and GridHeader draw cells and captions. Mirror reloads when the table's Revision
 * changes and selects grid_.Row, while a row the user moves to is written back to grid_.Row
 * outside Mirror.
 */
#include "platform/linux/views/grid_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <string_view>

#include "platform/linux/icons.h"
#include "platform/linux/qt_text.h"
#include "store/icons.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/controls.h"
#include "ui/layout.h"

namespace keyvane::qt {

namespace {

// Qt::Alignment around AlignCenter gives both branches the same flags type.
QVariant Alignment(std::string_view cell) {
    return QVariant::fromValue(Centred(cell) ? Qt::Alignment(Qt::AlignCenter) : Qt::AlignLeft | Qt::AlignVCenter);
}

// What makes the designed look: the hovered row's background and the bold active cell come
// from the grid; the icon cell shows its picture in the middle, not stretched.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridView* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Exposes the protected initStyleOption so that CellOption can style an option exactly as
    // painting does.
    void Style(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // A copy, so the per-cell changes below do not reach the caller's option.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QIcon icon = opt.icon;
        opt.icon = QIcon();
        // The icon is taken out so the style draws background, selection and text without placing
        // or stretching it; the icon is drawn afterwards, centred.
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (icon.isNull()) return;
        // In device-independent pixels: the icon picks its drawing for the screen's scale.
        QRect place(QPoint(0, 0), grid_->iconSize());
        // The icon keeps the view's icon size and is centred in the cell, whatever the cell's
        // size.
        place.moveCenter(opt.rect.center());
        icon.paint(painter, place, Qt::AlignCenter);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // CellFont makes only the current cell bold; the metrics follow the font so eliding and
        // sizing match it.
        option->font = grid_->CellFont(index);
        option->fontMetrics = QFontMetrics(option->font);
        // The hover tint goes only on unselected rows, so the selection colour wins on a hovered,
        // selected row.
        if (index.row() == grid_->HoveredRow() && !(option->state & QStyle::State_Selected)) {
            option->backgroundBrush = grid_->HoverColor();
        }
    }

private:
    GridView* grid_;
};

// The captions on their pale face, with darker lines right and below, centred or not as the
// header cell's text says.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        // Saved and restored, so the pens and fill set here do not leak into the next section's
        // painting.
        painter->save();
        painter->fillRect(rect, Colour(layout::kHeaderFace));
        painter->setPen(Colour(layout::kHeaderLine));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        // The text keeps kPadding clear of every edge and of the lines; a section 100 px wide and
        // 20 high gives text 95 by 15.
        const QRect text = rect.adjusted(kPadding, kPadding, -1 - kPadding, -1 - kPadding);
        const QString caption = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto align = model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        painter->setPen(palette().color(QPalette::ButtonText));
        // A caption wider than its room is cut at the right with an ellipsis.
        painter->drawText(text, static_cast<int>(align),
                          fontMetrics().elidedText(caption, Qt::ElideRight, text.width()));
        painter->restore();
    }

    QSize sectionSizeFromContents(int section) const override {
        const QString caption = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        // Caption width plus padding on both sides plus the line: a caption 40 px wide asks for
        // 45; the height is the fixed header height.
        return {fontMetrics().horizontalAdvance(caption) + 2 * kPadding + 1, layout::kGridHeaderHeight};
    }

private:
    static constexpr int kPadding = 2;
};

// Every row has this height: RowY, rowAt, scrolling and painting all compute with it.
constexpr int kRowHeight = layout::kGridRowHeight;
constexpr int kLine = 1;  // the grid line at the right and the bottom of every cell

}  // namespace

ShortcutModel::ShortcutModel(const ShortcutTable& table, const QtIconSource& icons, QObject* parent)
    : QAbstractTableModel(parent), table_(table), icons_(icons) {}

void ShortcutModel::Reload() {
    // The reset makes attached views drop every index they hold; the counts are read only here,
    // not on each call.
    beginResetModel();
    // Table row 0 holds the captions, so a table of one row has no model rows; max keeps an empty
    // table at 0 rather than -1.
    rows_ = std::max(0, table_.RowCount() - 1);
    columns_ = layout::GridColumns(table_.ColCount());
    endResetModel();
}

// A flat table: no index has children.
int ShortcutModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ShortcutModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ShortcutModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // +1 skips the caption row; the model column goes through TableColumn, so its order may differ
    // from the table's.
    const int r = index.row() + 1;
    const int c = layout::TableColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // Screen readers read the same text the cell shows.
            return Q(VisibleText(table_.Cell(c, r)));
        case Qt::TextAlignmentRole:
            return Alignment(table_.Cell(c, r));
        case Qt::DecorationRole: {
            // Only the icon column carries a picture, and an icon number of 0 means none.
            if (c != col::Icon) return {};
            const Picture* picture = table_.PictureAt(r);
            if (picture == nullptr || picture->Icon() == 0) return {};
            return icons_.IconOf(picture->Icon());
        }
        default:
            return {};
    }
}

QVariant ShortcutModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // Captions come from row 0 of the table, through the same column map as the cells.
    const std::string_view head = table_.Cell(layout::TableColumn(section), 0);
    if (role == Qt::DisplayRole) return Q(VisibleText(head));
    if (role == Qt::TextAlignmentRole) return Alignment(head);
    return {};
}

Qt::ItemFlags ShortcutModel::flags(const QModelIndex& index) const {
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

GridView::GridView(StringGrid& grid, const QtIconSource& icons, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new ShortcutModel(grid.Table, icons, this)) {
    setAccessibleName("Shortcuts");
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Horizontal scrolling moves by pixels; vertical scrolling counts rows, see scrollContentsBy.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    // In device-independent pixels: Qt scales them with the screen.
    setIconSize(QSize(layout::kGridIconSize, layout::kGridIconSize));
    setItemDelegate(new GridDelegate(this));
    auto* header = new GridHeader(this);
    header->setSectionsClickable(true);
    setHorizontalHeader(header);
    header->setFixedHeight(layout::kGridHeaderHeight);
    header->setHighlightSections(false);
    header->setDefaultSectionSize(layout::kExtraColumnWidth);
    header->setMinimumSectionSize(8);
    verticalHeader()->hide();
    // The corner button between the two headers: the table view shows and places it as it
    // lays out the headers, which this view does itself.
    for (QAbstractButton* corner : findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) corner->hide();
    setViewportMargins(0, layout::kGridHeaderHeight, 0, 0);  // the column header's place
    // Without tracking, move events would arrive only while a button is held, and the hover would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    setModel(model_);
    // The row header on no model keeps no rows; the model gets its rows only now, so that
    // the header never held them.
    verticalHeader()->setModel(nullptr);
    // Rows arrive only after the row header has lost the model.
    model_->Reload();
    SetUpColumns();
    // grid_.Row counts table rows, caption row included, hence +1; syncing_ keeps Mirror's own
    // changes of the current row from being written back.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!syncing_ && current.isValid()) grid_.Row = current.row() + 1;
    });
}

void GridView::SetUpColumns() {
    const int columns = model_->columnCount();
    // An unchanged column count returns at once, so a reload keeps widths the user has dragged.
    if (columns == shownColumns_) return;
    // Only the designed columns get widths of their own: extra columns take the default
    // width, so that a list with very many of them costs nothing per column here.
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < std::min(columns, layout::kShownColumns); ++c) {
        setColumnWidth(c, layout::ColumnWidth(c));
        // The stretch column takes the width left over; the other designed columns can be resized
        // by hand.
        header->setSectionResizeMode(c, c == layout::kStretchColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    shownColumns_ = columns;
}

void GridView::Mirror() {
    // Held for the whole of Mirror: both Reload and SelectRow move the current index, and that
    // must not rewrite grid_.Row.
    syncing_ = true;
    // A reload happens only when the table changed, so otherwise selection and scroll position
    // stay as they are.
    if (grid_.Table.Revision() != shownRevision_) {
        Reload();
        shownRevision_ = grid_.Table.Revision();
    }
    grid_.ClampRow();
    // grid_.Row is clamped first, then turned into a model row by subtracting 1.
    SelectRow(grid_.Row - 1);
    syncing_ = false;
}

void GridView::Reload() {
    model_->Reload();  // clears the current index; SelectRow sets it again
    SetUpColumns();
    // The scroll ranges follow the new row count, and the row under a still pointer may now be
    // another one.
    updateGeometries();
    FollowPointer();
}

void GridView::SelectRow(int row) {
    // Nothing happens for a row out of range, such as -1 on an empty list, or when the row is
    // already current, so its column stays.
    if (row < 0 || row >= model_->rowCount() || currentIndex().row() == row) return;
    // The new current cell keeps the last active column, capped at the last one: with
    // activeColumn_ 5 and 3 columns it lands in column 2.
    setCurrentIndex(model_->index(row, std::min(activeColumn_, model_->columnCount() - 1)));
}

int GridView::TopRow() const { return verticalScrollBar()->value(); }

// Rows above the top one get negative y: with TopRow 10, row 12 starts at 2 * kRowHeight and row 9
// at -kRowHeight.
int GridView::RowY(int row) const { return (row - TopRow()) * kRowHeight; }

// At least 1, so a page move always moves and a short viewport still counts one row.
int GridView::RowsOnScreen() const { return std::max(1, viewport()->height() / kRowHeight); }

int GridView::rowAt(int y) const {
    if (y < 0) return -1;
    // With TopRow 10, a y from 2 * kRowHeight up to just below 3 * kRowHeight gives row 12; past
    // the last row gives -1.
    const int row = TopRow() + y / kRowHeight;
    return row < model_->rowCount() ? row : -1;
}

QRect GridView::visualRect(const QModelIndex& index) const {
    const QHeaderView* header = horizontalHeader();
    if (!index.isValid() || index.model() != model_) return {};
    // Width and height lose kLine, so the grid line at the right and bottom stays outside the
    // cell's rectangle.
    return {header->sectionViewportPosition(index.column()), RowY(index.row()),
            header->sectionSize(index.column()) - kLine, kRowHeight - kLine};
}

QModelIndex GridView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    // The header maps x to a column, counting its scroll offset and any moved sections.
    const int column = horizontalHeader()->logicalIndexAt(point.x());
    return row < 0 || column < 0 ? QModelIndex() : model_->index(row, column);
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QHeaderView* header = horizontalHeader();
    if (!index.isValid()) return;
    const int row = index.row(), shown = RowsOnScreen();
    QScrollBar* rows = verticalScrollBar();
    // EnsureVisible scrolls only a row off screen: above it goes to the top, below it goes to the
    // bottom; with 10 rows shown, row 25 puts row 16 on top.
    if (hint == PositionAtTop || (hint == EnsureVisible && row < TopRow())) {
        rows->setValue(row);
    } else if (hint == PositionAtBottom || (hint == EnsureVisible && row >= TopRow() + shown)) {
        rows->setValue(row - shown + 1);
    } else if (hint == PositionAtCenter) {
        rows->setValue(row - shown / 2);
    }
    // Positions without the header's offset, so they compare with the horizontal scroll value.
    const int left = header->sectionPosition(index.column()), width = header->sectionSize(index.column());
    QScrollBar* across = horizontalScrollBar();
    if (left < across->value()) {
        across->setValue(left);
    } else if (left + width > across->value() + viewport()->width()) {
        // A column wider than the viewport shows its left edge, otherwise its right edge: left
        // 300, width 100, viewport 250 scrolls to 150.
        across->setValue(std::min(left, left + width - viewport()->width()));
    }
}

QModelIndex GridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = model_->rowCount(), columns = model_->columnCount();
    // On an empty list no index is returned, so a key moves nothing.
    if (rows == 0 || columns == 0) return {};
    const QModelIndex current = currentIndex();
    // With no current cell yet, any key goes to the first cell.
    if (!current.isValid()) return model_->index(0, 0);
    int row = current.row(), column = current.column();
    switch (action) {
        case MoveUp:
            --row;
            break;
        case MoveDown:
            ++row;
            break;
        case MovePageUp:
            row -= RowsOnScreen();
            break;
        case MovePageDown:
            row += RowsOnScreen();
            break;
        case MoveLeft:
            --column;
            break;
        case MoveRight:
            ++column;
            break;
        case MoveHome:
            column = 0;
            if (modifiers & Qt::ControlModifier) row = 0;
            break;
        case MoveEnd:
            column = columns - 1;
            if (modifiers & Qt::ControlModifier) row = rows - 1;
            break;
        case MoveNext:  // Tab: along the row, then on to the next one
            // Past the last column it goes to the first column of the next row, from the last row
            // back to row 0.
            if (++column == columns) column = 0, row = (row + 1) % rows;
            break;
        case MovePrevious:
            // Before the first column it goes to the last column of the previous row, from row 0
            // round to the last row.
            if (--column < 0) column = columns - 1, row = (row + rows - 1) % rows;
            break;
    }
    // Clamped, so Page Down near the end stops at the last row instead of leaving the list.
    return model_->index(std::clamp(row, 0, rows - 1), std::clamp(column, 0, columns - 1));
}

int GridView::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The vertical scroll value counts rows; the view's offset is in pixels.
int GridView::verticalOffset() const { return TopRow() * kRowHeight; }

bool GridView::isIndexHidden(const QModelIndex&) const { return false; }

void GridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect r = rect.normalized();
    const QModelIndex first = indexAt(r.topLeft()), last = indexAt(r.bottomRight());
    // Both corners must lie on cells; a rectangle reaching into the empty area below the rows
    // selects nothing.
    if (!first.isValid() || !last.isValid()) return;
    // Whole rows: the selection behaviour's flag in `command` widens the range itself.
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const {
    const QHeaderView* header = horizontalHeader();
    QRegion region;
    // Only rows on screen, plus one partly shown, go into the region; ranges further up or down
    // are clipped away.
    const int top = TopRow(), bottom = top + RowsOnScreen() + 1;
    for (const QItemSelectionRange& range : selection) {
        const int from = std::max(range.top(), top), to = std::min(range.bottom(), bottom);
        if (from > to) continue;
        const int left = header->sectionViewportPosition(range.left());
        // The right edge of the range's last column, from its position plus its width.
        const int right = header->sectionViewportPosition(range.right()) + header->sectionSize(range.right());
        region += QRect(left, RowY(from), right - left, (to - from + 1) * kRowHeight);
    }
    return region;
}

void GridView::updateGeometries() {
    QHeaderView* header = horizontalHeader();
    const QRect area = viewport()->geometry();
    // The header sits in the top margin the constructor left above the viewport.
    header->setGeometry(area.left(), area.top() - layout::kGridHeaderHeight, area.width(), layout::kGridHeaderHeight);
    const int shown = RowsOnScreen();
    // The highest value leaves a full screen of rows: 30 rows with 10 shown give 0 to 20, and at
    // 20 rows 20 to 29 show.
    verticalScrollBar()->setRange(0, std::max(0, model_->rowCount() - shown));
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, header->length() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // An arrow on the horizontal bar moves it by one row height in pixels.
    horizontalScrollBar()->setSingleStep(kRowHeight);
    // The header follows the scroll value, which the new range may have just lowered.
    header->setOffset(horizontalScrollBar()->value());
    QAbstractItemView::updateGeometries();  // past the table view's, which sizes by the row header
}

// What a table view draws, with the designed grey lines: each cell through the delegate, a
// line below every row and right of every column, as far as the cells go.
void GridView::paintEvent(QPaintEvent* event) {
    const QHeaderView* header = horizontalHeader();
    QPainter painter(viewport());
    const int rows = model_->rowCount(), columns = model_->columnCount();
    // An empty list paints nothing, not even grid lines.
    if (rows == 0 || columns == 0) return;
    const QRect dirty = event->rect();
    // A dirty area starting below the last row makes top equal rows, so neither row loop runs.
    const int top = rowAt(dirty.top()) < 0 ? rows : rowAt(dirty.top());
    const int bottom = std::min(rows - 1, TopRow() + dirty.bottom() / kRowHeight);
    int left = header->visualIndexAt(dirty.left()), right = header->visualIndexAt(dirty.right());
    if (left < 0) left = 0;
    // -1 at the left means before the first section and at the right past the last, so the range
    // runs to the ends.
    if (right < 0) right = header->count() - 1;
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    // The focus frame shows only while the view or its viewport has the focus.
    const bool focused = hasFocus() || viewport()->hasFocus();
    for (int row = top; row <= bottom; ++row) {
        for (int v = left; v <= right; ++v) {
            const QModelIndex index = model_->index(row, header->logicalIndex(v));
            QStyleOptionViewItem option = base;
            option.rect = visualRect(index);
            if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
            if (focused && index == current) option.state |= QStyle::State_HasFocus;
            option.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
            // The style's row panel first, then the delegate's cell on top of it.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegate()->paint(&painter, option, index);
        }
    }
    const int last = header->logicalIndex(header->count() - 1);
    // The lines stop at the last column's right edge and the last row's bottom, so the empty area
    // past the cells stays bare.
    const int width = std::min(dirty.right(), header->sectionViewportPosition(last) + header->sectionSize(last) - 1);
    const int height = std::min(dirty.bottom(), RowY(rows) - 1);
    painter.setPen(Colour(layout::kCellLine));
    for (int row = top; row <= bottom; ++row) {
        // The line sits on each row's bottom pixel row, just outside the cell rectangle visualRect
        // gives.
        const int y = RowY(row) + kRowHeight - kLine;
        painter.drawLine(dirty.left(), y, width, y);
    }
    for (int v = left; v <= right; ++v) {
        const int c = header->logicalIndex(v);
        const int x = header->sectionViewportPosition(c) + header->sectionSize(c) - kLine;
        painter.drawLine(x, dirty.top(), x, height);
    }
}

int GridView::sizeHintForColumn(int column) const {
    if (column < 0 || column >= model_->columnCount()) return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = 0;
    // Only the rows on screen, plus one, are measured, so sizing a column to its contents costs a
    // screenful and not the whole list.
    const int last = std::min(model_->rowCount(), TopRow() + RowsOnScreen() + 1);
    for (int row = TopRow(); row < last; ++row)
        widest = std::max(widest, itemDelegate()->sizeHint(option, model_->index(row, column)).width());
    return widest + kLine;
}

QFont GridView::CellFont(const QModelIndex& index) const {
    QFont f = font();
    // The weight comes from the layout's active-cell font; every other cell keeps the view's font.
    if (index.isValid() && index == currentIndex()) f.setWeight(QFont::Weight(layout::kActiveCellFont.weight));
    return f;
}

QColor GridView::HoverColor() const {
    // Mixed by layout::HoverColour from the active Base and Highlight colours, so it follows the
    // palette.
    return Colour(layout::HoverColour(RgbOf(palette().color(QPalette::Active, QPalette::Base)),
                                      RgbOf(palette().color(QPalette::Active, QPalette::Highlight))));
}

QStyleOptionViewItem GridView::CellOption(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    // The cast holds only while the delegate set in the constructor is in place.
    static_cast<const GridDelegate*>(itemDelegate())->Style(&option, index);
    return option;
}

void GridView::UpdateRow(int row) {
    if (row < 0) return;
    // The whole width of the row's strip is repainted; -1, no row, is ignored.
    viewport()->update(QRect(0, RowY(row), viewport()->width(), kRowHeight));
}

void GridView::SetHovered(int row) {
    // Only a change repaints: the old row loses its tint, the new one gets it.
    if (row == hovered_) return;
    UpdateRow(hovered_);
    hovered_ = row;
    UpdateRow(hovered_);
}

void GridView::FollowPointer() {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    // Off the viewport, or with the pointer over another widget, no row is hovered.
    SetHovered(viewport()->underMouse() && viewport()->rect().contains(at) ? rowAt(at.y()) : -1);
}

bool GridView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            // rowAt gives -1 below the last row, so the hover goes off there.
            SetHovered(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y()));
            break;
        case QEvent::Leave:
            SetHovered(-1);
            break;
        default:
            break;
    }
    // The event still goes on to the table view for its own handling.
    return QTableView::viewportEvent(event);
}

// The vertical bar counts rows; the viewport moves by pixels.
void GridView::scrollContentsBy(int dx, int dy) {
    horizontalHeader()->setOffset(horizontalScrollBar()->value());
    // dx is mirrored for right-to-left layouts; dy counts rows and is turned into pixels.
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy * kRowHeight);
    if (dy != 0) FollowPointer();  // the rows moved under a pointer that stood still
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);  // tells screen readers
    // Remembered, so that SelectRow puts a newly selected row's current cell in the same column.
    if (current.isValid()) activeColumn_ = current.column();
    // The bold cell moved: both cells redraw (a row change redraws through the selection).
    if (previous.isValid()) viewport()->update(visualRect(previous));
    if (current.isValid()) viewport()->update(visualRect(current));
}

}  // namespace keyvane::qt
