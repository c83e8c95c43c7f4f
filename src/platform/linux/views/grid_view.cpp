#include "platform/linux/views/grid_view.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <string_view>

#include "platform/linux/icons.h"
#include "platform/linux/qt_text.h"
#include "store/icons.h"
#include "store/table.h"
#include "store/text.h"
#include "ui/layout.h"

namespace keyvane {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool Centred(std::string_view cell) { return cell.find(kCenterSuffix) != std::string_view::npos; }

QVariant Alignment(std::string_view cell) {
    return QVariant::fromValue(Centred(cell) ? Qt::Alignment(Qt::AlignCenter) : Qt::AlignLeft | Qt::AlignVCenter);
}

// What makes the designed look: the hovered row's background and the bold active cell come
// from the grid; the icon cell shows its picture in the middle, not stretched.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridView* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void Style(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QIcon icon = opt.icon;
        opt.icon = QIcon();
        opt.features &= ~QStyleOptionViewItem::HasDecoration;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (icon.isNull()) return;
        // In device-independent pixels: the icon picks its drawing for the screen's scale.
        QRect place(QPoint(0, 0), grid_->iconSize());
        place.moveCenter(opt.rect.center());
        icon.paint(painter, place, Qt::AlignCenter);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font = grid_->CellFont(index);
        option->fontMetrics = QFontMetrics(option->font);
        if (index.row() == grid_->HoveredRow() && !(option->state & QStyle::State_Selected)) {
            option->backgroundBrush = grid_->HoverColor();
        }
    }

private:
    GridView* grid_;
};

}  // namespace

ShortcutModel::ShortcutModel(const ShortcutTable& table, const QtIconSource& icons, QObject* parent)
    : QAbstractTableModel(parent), table_(table), icons_(icons) {
    Reload();
}

int ShortcutModel::TableColumn(int column) {
    return column < layout::kShownColumns ? column : column + (col::Count - layout::kShownColumns);
}

void ShortcutModel::Reload() {
    beginResetModel();
    rows_ = std::max(0, table_.RowCount() - 1);
    columns_ = layout::GridColumns(table_.ColCount());
    endResetModel();
}

int ShortcutModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ShortcutModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ShortcutModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int r = index.row() + 1;
    const int c = TableColumn(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return Text(VisibleText(table_.Cell(c, r)));
        case Qt::TextAlignmentRole:
            return Alignment(table_.Cell(c, r));
        case Qt::DecorationRole: {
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
    const std::string_view head = table_.Cell(TableColumn(section), 0);
    if (role == Qt::DisplayRole) return Text(VisibleText(head));
    if (role == Qt::TextAlignmentRole) return Alignment(head);
    return {};
}

Qt::ItemFlags ShortcutModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

GridView::GridView(const ShortcutTable& table, const QtIconSource& icons, QWidget* parent)
    : QTableView(parent), model_(new ShortcutModel(table, icons, this)) {
    setAccessibleName("Shortcuts");
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // In device-independent pixels: Qt scales them with the screen.
    setIconSize(QSize(layout::kGridIconSize, layout::kGridIconSize));
    setItemDelegate(new GridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(layout::kGridRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setFixedHeight(layout::kGridHeaderHeight);
    header->setHighlightSections(false);
    header->setDefaultSectionSize(layout::kExtraColumnWidth);
    header->setMinimumSectionSize(8);
    // The designed light grey lines; the selection keeps the platform's colours.
    setStyleSheet(QString("QTableView { gridline-color: %1; }"
                          "QHeaderView::section { background: %3; border: 0; border-right: 1px solid %2;"
                          " border-bottom: 1px solid %2; padding: 2px; }")
                      .arg(Css(layout::kCellLine), Css(layout::kHeaderLine), Css(layout::kHeaderFace)));
    viewport()->setMouseTracking(true);
    setModel(model_);
    SetUpColumns();
}

void GridView::SetUpColumns() {
    const int columns = model_->columnCount();
    if (columns == shownColumns_) return;
    // Only the designed columns get widths of their own: extra columns take the default
    // width, so that a list with very many of them costs nothing per column here.
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < std::min(columns, layout::kShownColumns); ++c) {
        setColumnWidth(c, layout::ColumnWidth(c));
        header->setSectionResizeMode(c, c == layout::kStretchColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    shownColumns_ = columns;
}

void GridView::Reload() {
    model_->Reload();  // clears the current index; SelectRow sets it again
    SetUpColumns();
    FollowPointer();
}

void GridView::SelectRow(int row) {
    if (row < 0 || row >= model_->rowCount() || currentIndex().row() == row) return;
    setCurrentIndex(model_->index(row, std::min(activeColumn_, model_->columnCount() - 1)));
}

QFont GridView::CellFont(const QModelIndex& index) const {
    QFont f = font();
    if (index.isValid() && index == currentIndex()) f.setBold(true);
    return f;
}

QColor GridView::HoverColor() const {
    const QColor base = palette().color(QPalette::Active, QPalette::Base);
    const QColor mark = palette().color(QPalette::Active, QPalette::Highlight);
    const auto mix = [](int b, int m) { return (b * 4 + m) / 5; };
    return QColor(mix(base.red(), mark.red()), mix(base.green(), mark.green()), mix(base.blue(), mark.blue()));
}

QStyleOptionViewItem GridView::CellOption(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    static_cast<const GridDelegate*>(itemDelegate())->Style(&option, index);
    return option;
}

void GridView::UpdateRow(int row) {
    if (row < 0) return;
    viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void GridView::SetHovered(int row) {
    if (row == hovered_) return;
    UpdateRow(hovered_);
    hovered_ = row;
    UpdateRow(hovered_);
}

void GridView::FollowPointer() {
    const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
    SetHovered(viewport()->underMouse() && viewport()->rect().contains(at) ? rowAt(at.y()) : -1);
}

bool GridView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
            SetHovered(rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y()));
            break;
        case QEvent::Leave:
            SetHovered(-1);
            break;
        default:
            break;
    }
    return QTableView::viewportEvent(event);
}

void GridView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0) FollowPointer();  // the rows moved under a pointer that stood still
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) activeColumn_ = current.column();
    // The bold cell moved: both cells redraw (a row change redraws through the selection).
    if (previous.isValid()) viewport()->update(visualRect(previous));
    if (current.isValid()) viewport()->update(visualRect(current));
}

}  // namespace keyvane
