#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

/// "關於": the About box with the program's title scrolling across the top.
class Tf_about : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_about(QWidget *parent = nullptr);

    /// Every 40 ms: moves the title 2 pixels left, or back in at the right edge
    /// once it has left the box (left edge below -190 goes to 332).
    void Timer1Timer();
    /// The second contact line answers clicks with nothing.
    void Label6Click();

    QLabel *Label2;
    QLabel *Image1;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QPushButton *BitBtn1;
    QTimer *Timer1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
