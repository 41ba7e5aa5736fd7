#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace quindo {

class ClickLabel;

// The information window: product name, version and the web page button.
// Made afresh for every showing and destroyed when it closes.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    ClickLabel* Image1;
    QLabel* Label1;
    QLabel* Version;
    QLabel* Label6;
    QPushButton* btnWeb;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* OK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Activate();
};

inline const QString kWebAddress = QStringLiteral("https://ftpquindo.example/");

}  // namespace quindo
