/*
 * Hands out the shared colours as fresh QColor values and applies fonts and colours to single
 * widgets; each setter copies the widget's palette, changes only its roles and sets it back.
 */
#include "window/look.h"

#include <QLineEdit>
#include <QPalette>
#include <QWidget>

QColor Look::skyBlue() { return QColor(0xA6, 0xCA, 0xF0); }
QColor Look::moneyGreen() { return QColor(0xC0, 0xDC, 0xC0); }
QColor Look::buttonFace() { return QColor(0xF0, 0xF0, 0xF0); }
QColor Look::activeBorder() { return QColor(0xB4, 0xB4, 0xB4); }
QColor Look::gradientActiveCaption() { return QColor(0xB9, 0xD1, 0xEA); }
QColor Look::blue() { return QColor(0x00, 0x00, 0xFF); }
QColor Look::green() { return QColor(0x00, 0x80, 0x00); }
QColor Look::red() { return QColor(0xFF, 0x00, 0x00); }

QFont Look::font(const QString &family, int pixels, bool bold)
{
    QFont f(family);
    // A pixel size rather than a point size, so text fits the fixed pixel layouts.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void Look::setBackground(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    // Without auto-fill a child widget does not paint its Window role, so the colour would not
    // show.
    widget->setAutoFillBackground(true);
}

void Look::setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    // Three roles, so labels, buttons and edit boxes all take the colour.
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Text, colour);
    widget->setPalette(p);
}

void Look::makePasswordField(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // 42 is "*", the mask character the users know from the older client.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}
