// The USB connection info window TInfoUSB: the ports that came and went, one
// line each with its picture, the latest in yellow. OK empties the list and
// closes the window; closing it otherwise only hides it.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace tarvos {

class TInfoUSB : public QDialog {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 32;

    explicit TInfoUSB(QWidget* mainWindow);

    // The port watcher's lines: the list shows them, the last one selected,
    // and the window comes up centred on the main window.
    void showLines(const std::vector<std::string>& lines);

    // OK was pressed (the list empties); the window was activated.
    std::function<void()> onOk;
    std::function<void()> onActivate;

    QListWidget* list() const { return ListBox1; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setLines(const std::vector<std::string>& lines);
    void OKButtonClick();

    QWidget* mainWindow_;
    QListWidget* ListBox1 = nullptr;
    QPushButton* OKButton = nullptr;
};

} // namespace tarvos
