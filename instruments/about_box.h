// The About box TTarvosAboutBox: the program's name and version and the
// maker's web address, which opens in the browser when clicked.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace tarvos {

class TTarvosAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TTarvosAboutBox(QWidget* mainWindow);

    void setWebAddress(const std::string& address);
    // Shown centred on the main window, on top of it, without blocking it.
    void showBox();

    // The web address was clicked; the box was closed with OK.
    std::function<void(const std::string&)> openUrl;
    std::function<void()> closed;

    QLabel* versionLabel() const { return lbVer; }
    QLabel* webLabel() const { return lbWWW; }
    QLabel* nameLabel() const { return lbTarvos; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();

    QWidget* mainWindow_;
    QLabel* lbVer = nullptr;
    QLabel* lbTarvos = nullptr;
    QLabel* lbWWW = nullptr;
    QPushButton* BitBtn1 = nullptr;
    std::string address_;
};

} // namespace tarvos
