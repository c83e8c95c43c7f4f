/*
 * Builds Qt dialogs that show forms kept as plain state objects and run their handlers. FormDialog
 * holds the shared cycle: Load copies the form's fields into the widgets and Store copies them
 * back. Handle wraps each click as Store, handler, Load, so a handler sees the current entries and
 * its changes show at once. RunModal loads, centres the dialog on the primary screen, focuses the
 * first control of the designed tab order, and stores again after exec returns. Each subclass lays
 * out its widgets, fixes its size against the design's and connects buttons to the form's
 * handlers.
 */
#include "platform/linux/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/linux/artwork.h"
#include "platform/linux/qt_services.h"
#include "ui/about.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane {

namespace {

// Refills the list only when the number of items differs; otherwise only the selection is set.
// ItemIndex 3 selects the fourth item, and -1 clears the selection.
void LoadCombo(QComboBox* box, const ComboBox& state) {
    if (box->count() != static_cast<int>(state.Items.size())) {
        box->clear();
        for (const auto& item : state.Items) box->addItem(Q(item));
    }
    box->setCurrentIndex(state.ItemIndex);
}

QLabel* BuddyLabel(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    // Ties the label to the field for focus and for assistive technology.
    label->setBuddy(field);
    return label;
}

// OK (the default button) and Cancel side by side at the right.
QHBoxLayout* OkCancelRow(const Button& okState, const Button& cancelState, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(Q(okState.Caption));
    cancel = new QPushButton(Q(cancelState.Caption));
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace

FormDialog::FormDialog(Form& form) : form_(form) {
    setWindowTitle(Q(form.Caption));
    setWindowIcon(ProgramIcon());
    // With CustomizeWindowHint and only the title and close hints, the window gets no minimise or
    // maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

// The designed size, grown where this system's fonts need more room than the design's, so
// that no caption is cut.
void FormDialog::Fix(layout::Size designed) {
    // The layout's minimum size is what the widgets need at this system's fonts. A design 300 wide
    // whose layout needs 320 becomes 320 wide, and a design wider than the need keeps its own
    // width.
    const QSize need = layout() != nullptr ? layout()->minimumSize() : QSize();
    setFixedSize(std::max(designed.width, need.width()), std::max(designed.height, need.height()));
}

void FormDialog::RunModal() {
    Load();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres on the available area, which leaves out panels, using the size Fix set.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The dialog is reused, and Qt would give the focus back to the control that had it at
    // the last closing; a Windows dialog opens with it on its first control every time.
    if (first_ != nullptr) first_->setFocus(Qt::TabFocusReason);
    exec();
    // Store runs whether the dialog was accepted or rejected, so the form holds what the widgets
    // held at closing.
    Store();
}

template <size_t N>
void FormDialog::ChainFocus(const std::array<QWidget*, N>& widgets) {
    for (size_t i = 0; i + 1 < N; ++i) QWidget::setTabOrder(widgets[i], widgets[i + 1]);
    first_ = widgets[0];
}

template <class F>
void FormDialog::Handle(F&& handler) {
    // Store first so the handler reads what is on screen; Load after so whatever it changed in the
    // form appears.
    Store();
    Guarded(form_.Ctx(), handler);
    Load();
}

// --- the shortcut editor ---

ShortcutDialog::ShortcutDialog(TFShortcut& form) : FormDialog(form), f_(form) {
    name_ = new QLineEdit;
    file_ = new QLineEdit;
    params_ = new QLineEdit;
    startup_ = new QComboBox;
    auto* browse = new QToolButton;
    browse->setText("...");
    browse->setAccessibleName("Browse");
    browse->setFocusPolicy(Qt::NoFocus);  // not in the designed tab order; F4 reaches it

    auto* description = new QGroupBox("Description");
    auto* grid = new QGridLayout(description);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setVerticalSpacing(5);
    grid->addWidget(BuddyLabel("Name:", name_), 0, 0);
    // Spans two columns because only the filename row has a browse button in column 2.
    grid->addWidget(name_, 0, 1, 1, 2);
    grid->addWidget(BuddyLabel("Filename:", file_), 1, 0);
    grid->addWidget(file_, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->addWidget(BuddyLabel("Parameters:", params_), 2, 0);
    grid->addWidget(params_, 2, 1, 1, 2);
    grid->addWidget(BuddyLabel("Startup:", startup_), 3, 0);
    grid->addWidget(startup_, 3, 1, 1, 2);
    // The field column takes all extra width.
    grid->setColumnStretch(1, 1);

    shift_ = new QCheckBox(Q(f_.RShift.Caption));
    alt_ = new QCheckBox(Q(f_.RAlt.Caption));
    ctrl_ = new QCheckBox(Q(f_.RCtrl.Caption));
    win_ = new QCheckBox(Q(f_.RWin.Caption));
    key_ = new QComboBox;
    key_->setAccessibleName("Key");  // it has no label; AT-SPI shows the description
    key_->setAccessibleDescription("Key");
    key_->setMaxVisibleItems(20);
    key_->setMinimumWidth(60);
    auto* keyboard = new QGroupBox("Keyboard shortcut");
    auto* row = new QHBoxLayout(keyboard);
    row->setContentsMargins(8, 6, 8, 8);
    for (QWidget* w : {static_cast<QWidget*>(shift_), static_cast<QWidget*>(alt_), static_cast<QWidget*>(ctrl_),
                       static_cast<QWidget*>(win_)})
        row->addWidget(w);
    // The stretch keeps the modifier boxes at the left and the key list at the right.
    row->addStretch(1);
    row->addWidget(key_);

    QHBoxLayout* buttons = OkCancelRow(f_.BitBtn1, f_.BitBtn2, ok_, cancel_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addWidget(description);
    v->addWidget(keyboard);
    v->addStretch(1);
    v->addLayout(buttons);

    using E = layout::EditorControl;
    // ChainFocus takes the array's order as the tab order and its first widget as the one focused
    // at opening.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kEditorTabOrder, {{E::EName, name_},
                                                                      {E::EFileName, file_},
                                                                      {E::EParameters, params_},
                                                                      {E::CStartup, startup_},
                                                                      {E::RShift, shift_},
                                                                      {E::RAlt, alt_},
                                                                      {E::RCtrl, ctrl_},
                                                                      {E::RWin, win_},
                                                                      {E::CKey, key_},
                                                                      {E::BitBtn1, ok_},
                                                                      {E::BitBtn2, cancel_}}));

    // Must follow the layout's construction, since Fix reads layout() for the minimum size.
    Fix(layout::kEditorClient);
    connect(ok_, &QPushButton::clicked, this, [this] { Handle([this] { f_.BitBtn1Click(); }); });
    // Cancel runs no handler, but RunModal's Store still copies the widgets back afterwards.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] { Handle([this] { f_.EFileNameClickBtn(); }); });
    // WidgetShortcut: F4 fires only while the filename field has focus, and runs the same handler
    // as the browse button.
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), file_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f4, &QShortcut::activated, this, [this] { Handle([this] { f_.EFileNameClickBtn(); }); });
}

void ShortcutDialog::Load() {
    name_->setText(Q(f_.EName.Text));
    file_->setText(Q(f_.EFileName.Text));
    params_->setText(Q(f_.EParameters.Text));
    LoadCombo(startup_, f_.CStartup);
    shift_->setChecked(f_.RShift.Checked);
    alt_->setChecked(f_.RAlt.Checked);
    ctrl_->setChecked(f_.RCtrl.Checked);
    win_->setChecked(f_.RWin.Checked);
    LoadCombo(key_, f_.CKey);
    // The enabled states come from the form, so a handler can enable or disable OK and Cancel.
    ok_->setEnabled(f_.BitBtn1.Enabled);
    cancel_->setEnabled(f_.BitBtn2.Enabled);
}

// Copies back only what the user can change; captions and enabled states stay as the form has
// them.
void ShortcutDialog::Store() {
    f_.EName.Text = U(name_->text());
    f_.EFileName.Text = U(file_->text());
    f_.EParameters.Text = U(params_->text());
    f_.CStartup.ItemIndex = startup_->currentIndex();
    f_.RShift.Checked = shift_->isChecked();
    f_.RAlt.Checked = alt_->isChecked();
    f_.RCtrl.Checked = ctrl_->isChecked();
    f_.RWin.Checked = win_->isChecked();
    f_.CKey.ItemIndex = key_->currentIndex();
}

// --- options ---

OptionsDialog::OptionsDialog(TFOptions& form) : FormDialog(form), f_(form) {
    // Only the checkbox has state to load and store; the two buttons just run their handlers.
    startWithWin_ = new QCheckBox(Q(f_.CStartWithWin.Caption));
    export_ = new QPushButton(Q(f_.Button1.Caption));
    import_ = new QPushButton(Q(f_.Button2.Caption));
    auto* group = new QGroupBox;
    auto* g = new QVBoxLayout(group);
    g->setContentsMargins(6, 6, 6, 6);
    g->addWidget(startWithWin_);
    g->addWidget(export_);
    g->addWidget(import_);

    // Enter on a focused export or import button presses that button, not OK (buttons of a
    // Qt dialog are auto-default unless told otherwise).
    QHBoxLayout* buttons = OkCancelRow(f_.BitBtn1, f_.BitBtn2, ok_, cancel_);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addWidget(group);
    v->addStretch(1);
    v->addLayout(buttons);

    using O = layout::OptionsControl;
    // Same tab order scheme as the editor, from kOptionsTabOrder.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kOptionsTabOrder, {{O::CStartWithWin, startWithWin_},
                                                                       {O::Button1, export_},
                                                                       {O::Button2, import_},
                                                                       {O::BitBtn1, ok_},
                                                                       {O::BitBtn2, cancel_}}));

    // After the layout is set, as Fix reads its minimum size.
    Fix(layout::kOptionsClient);
    connect(ok_, &QPushButton::clicked, this, [this] { Handle([this] { f_.BitBtn1Click(); }); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, [this] { Handle([this] { f_.Button1Click(); }); });
    connect(import_, &QPushButton::clicked, this, [this] { Handle([this] { f_.Button2Click(); }); });
}

// The only field the user can change here is the checkbox.
void OptionsDialog::Load() { startWithWin_->setChecked(f_.CStartWithWin.Checked); }

void OptionsDialog::Store() { f_.CStartWithWin.Checked = startWithWin_->isChecked(); }

// --- about ---

namespace {

// The upper band: a gradient from white to a light blue-white, a line along its bottom.
class AboutBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A horizontal gradient across the full width, then a one-pixel line on the bottom row.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(238, 244, 253));
        p.fillRect(rect(), g);
        p.setPen(QColor(176, 190, 210));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// The pixel size is set directly rather than in points, so the text keeps the given height
// whatever the screen's density.
QLabel* StyledLabel(const QString& text, int pixels, bool bold, bool italic) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

AboutDialog::AboutDialog(TFAbout& form) : FormDialog(form), f_(form) {
    auto* band = new AboutBand;
    // A fixed height from the layout, so the band does not stretch when Fix grows the dialog.
    band->setFixedHeight(layout::kAboutBandHeight);
    auto* b = new QVBoxLayout(band);
    b->setContentsMargins(4, 8, 4, 8);
    b->setSpacing(2);
    b->addWidget(StyledLabel(Q(f_.Label10), 21, true, true));
    auto* image = new QLabel;
    image->setPixmap(ProgramIcon().pixmap(32, 32));
    image->setAlignment(Qt::AlignCenter);
    b->addWidget(image);
    b->addWidget(StyledLabel(Q(f_.Label1), 16, false, true));
    // The label text is HTML-escaped before it goes into the anchor, so characters such as < or &
    // show as text. Clicking emits linkActivated, which runs Label2Click through Handle.
    auto* link = StyledLabel(QString("<a href=\"#\" style=\"color: navy;\">%1</a>").arg(Q(f_.Label2).toHtmlEscaped()),
                             16, false, false);
    QFont light = link->font();
    light.setWeight(QFont::Light);
    link->setFont(light);
    link->setTextFormat(Qt::RichText);
    // Mouse only, so the link gets no keyboard focus and stays out of the tab order.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    // A plain-text accessible name, instead of the label's HTML.
    link->setAccessibleName(Q(f_.Label2));
    connect(link, &QLabel::linkActivated, this, [this] { Handle([this] { f_.Label2Click(); }); });
    b->addWidget(link);

    auto* web = new QPushButton(Q(f_.Button3.Caption));
    auto* forum = new QPushButton(Q(f_.Button2.Caption));
    auto* donate = new QPushButton(Q(f_.Button1.Caption));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(web, 0, 0);
    grid->addWidget(forum, 0, 1);
    // The third button spans both columns of the second row.
    grid->addWidget(donate, 1, 0, 1, 2);
    auto* v = new QVBoxLayout(this);
    // No margins or spacing, so the band runs edge to edge above the button grid.
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(band);
    v->addLayout(grid);
    using A = layout::AboutControl;
    // Only the three buttons are in the tab order; the link is reachable by mouse alone.
    ChainFocus(layout::InTabOrder<QWidget*>(layout::kAboutTabOrder,
                                            {{A::Button1, donate}, {A::Button2, forum}, {A::Button3, web}}));

    Fix(layout::kAboutClient);
    connect(web, &QPushButton::clicked, this, [this] { Handle([this] { f_.Button3Click(); }); });
    connect(forum, &QPushButton::clicked, this, [this] { Handle([this] { f_.Button2Click(); }); });
    connect(donate, &QPushButton::clicked, this, [this] { Handle([this] { f_.Button1Click(); }); });
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // Swallows Escape, so this dialog does not close with it; every other key goes to the base
    // class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    FormDialog::keyPressEvent(event);
}

}  // namespace keyvane
