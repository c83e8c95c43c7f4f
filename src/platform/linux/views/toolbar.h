// The band across the top of the main window: two captioned groups of picture buttons, and
// Exit at its right end while the desktop has no tray.
#pragma once

#include <QWidget>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QToolButton;

namespace keyvane::qt {

// Its buttons are those of TFMain::ToolbarButtons, in that order; their places are those of
// layout::kToolButtons.
class ToolBand : public QWidget {
public:
    // Captions come from the window class; `click` is told the index of a button clicked,
    // `exit` a click on Exit.
    ToolBand(const std::array<std::string, 5>& captions, const std::string& exitCaption,
             std::function<void(size_t)> click, std::function<void()> exit);
    // Touch the buttons only when their state changes: the tick mirrors them a hundred times
    // a second.
    void SetEnabled(size_t index, bool enabled);
    void SetExitVisible(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QToolButton* CreateButton(const QString& caption, const QIcon& icon, int width);
    static QWidget* CreateGroup(const QString& caption, int firstLeft, const std::vector<QToolButton*>& buttons);

    std::array<QToolButton*, 5> buttons_{};
    std::array<bool, 5> enabled_{};
    QToolButton* exit_ = nullptr;  // at the band's right end
    bool exitVisible_ = false;
};

}  // namespace keyvane::qt
